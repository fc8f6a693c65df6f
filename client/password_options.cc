#include "client/password_options.h"

#include <cctype>

bool looksLikePasswordOption(const std::string& arg) {
  if (arg.size() < 2 || arg[0] != '-') return false;
  std::string name;
  for (char c : optionNameOf(arg)) {
    if (c == '-' || c == '_') continue;
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (const char* part : {"pas", "pw", "psw", "ssw", "secret"}) {
    if (name.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string optionNameOf(const std::string& arg) { return arg.substr(0, arg.find('=')); }
