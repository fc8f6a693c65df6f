// Text on the host line: the host program works in UTF-8, the register in
// code page 866 (one byte a character). Converted with the C library's
// iconv. Pure functions; any thread.
#pragma once

#include <string>

// The CP866 form of a UTF-8 text. False, with *cp866 unchanged, when the
// text is not UTF-8 or holds a character that CP866 cannot write.
bool utf8ToCp866(const std::string& utf8, std::string* cp866);

// The UTF-8 form of a CP866 text. Every byte has a character, so this does
// not fail.
std::string cp866ToUtf8(const std::string& cp866);
