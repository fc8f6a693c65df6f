#include "client/line_text.h"

#include <iconv.h>

#include <cerrno>

namespace {

// Converts all of `in`; false on the first byte that does not convert.
bool convert(const char* to, const char* from, const std::string& in, std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  // CP866 to UTF-8 takes at most three bytes a character, UTF-8 to CP866 one.
  result.resize(in.size() * 3 + 4);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = &result[0];
  size_t outLeft = result.size();
  const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1) || inLeft != 0) return false;
  result.resize(result.size() - outLeft);
  *out = std::move(result);
  return true;
}

}  // namespace

bool utf8ToCp866(const std::string& utf8, std::string* cp866) { return convert("CP866", "UTF-8", utf8, cp866); }

std::string cp866ToUtf8(const std::string& cp866) {
  std::string out;
  if (convert("UTF-8", "CP866", cp866, &out)) return out;
  // Not reached with the C library's table, which maps all 256 bytes; a
  // system without it still shows the ASCII part.
  out.clear();
  for (char c : cp866) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
  return out;
}
