/*
 * Finds a Chromium executable and runs it headless through the shell, with its output sent to
 * files. Every path and argument passes through quoting first, because the command is one shell
 * string.
 */
#include "tests/support/chromium.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace {

// A quote inside the text closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

}  // namespace

// FR_CHROMIUM wins and is returned unchecked; otherwise the first match along PATH, or an empty
// string.
std::string findChromium() {
  if (const char* set = std::getenv("FR_CHROMIUM")) return set;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    for (const char* name : {"chromium", "chromium-browser"}) {
      const std::string candidate = dir + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  return "";
}

int runChromium(const std::string& chromium, const std::string& profileDir, const std::vector<std::string>& args,
                const std::string& outputPath, const std::string& logPath) {
  std::string command = quoted(chromium) +
                        " --headless --disable-gpu --no-first-run --disable-background-networking"
                        " --disable-component-update --disable-sync --disable-quic --hide-scrollbars"
                        " --user-data-dir=" + quoted(profileDir);
  if (::geteuid() == 0) command += " --no-sandbox";  // Chromium refuses its sandbox to root
  for (const std::string& a : args) command += " " + quoted(a);
  // With one path for both, errors join the output's stream, as two separate openings would
  // overwrite each other.
  command += " >" + quoted(outputPath) + (logPath == outputPath ? " 2>&1" : " 2>" + quoted(logPath));
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
