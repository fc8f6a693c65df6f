/*
 * Flags an option by fragments of its normalised name and masks its value in argv itself, in one
 * forward pass.
 */
#include "client/password_options.h"

#include <cctype>
#include <cstring>

bool looksLikePasswordOption(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  std::string name;
  for (char c : optionNameOf(arg)) {
    if (c == '-' || c == '_') continue;
    // The unsigned char cast keeps tolower defined for bytes above 0x7F.
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const char* part : {"pas", "pw", "psw", "ssw", "secret"}) {
    if (name.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string optionNameOf(const std::string& arg) { return arg.substr(0, arg.find('=')); }

void hidePasswordArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (!looksLikePasswordOption(argv[i])) continue;
    char* value = std::strchr(argv[i], '=');
    if (value) {
      ++value;
    } else if (i + 1 < argc) {
      value = argv[i + 1];
    }
    // The length stays: 31337 becomes five stars, and an empty value is left empty.
    if (value) std::memset(value, '*', std::strlen(value));
  }
}
