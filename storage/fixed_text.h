// Zero-filled text fields of the table and identity records.
//
// A field of width w holds a text of at most w bytes followed by zero bytes.
// Texts are code page 866, one byte per character. Pure functions; any
// thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text of a field: its bytes up to the first zero byte, or all w bytes
// when none of them is zero.
std::string fieldText(const uint8_t* field, size_t width);

// Zero-fills the field and copies the first min(w, text length) bytes of text
// into it.
void putFieldText(uint8_t* field, size_t width, const std::string& text);
