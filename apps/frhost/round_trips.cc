/*
 * Sums up round-trip times and finds the emulator process behind a port, with its memory use,
 * through Linux's /proc. findEmulator returns 0 when it has no single match, and
 * readResidentMemory turns that 0 into false. Files that cannot be read yield empty text, so a
 * process that ends during the scan drops out or lacks its figures without an error path of its
 * own.
 */
#include "apps/frhost/round_trips.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Needs a sorted, non-empty list. With 10 samples, 50 percent gives (500 + 99) / 100 = 5, the
// fifth value at index 4, and 99 percent gives rank 10, the largest.
uint64_t nearestRank(const std::vector<uint64_t>& sorted, unsigned percent) {
  const size_t rank = (sorted.size() * percent + 99) / 100;  // ceil(n * p / 100)
  return sorted[rank == 0 ? 0 : rank - 1];
}

// Resolves links and relative parts so that two spellings of a directory compare equal; a path
// that does not resolve gives an empty string.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

RoundTripFigures figuresOf(std::vector<uint64_t> microseconds) {
  RoundTripFigures figures;
  // Must come before the rest, since nearestRank and back() need at least one value.
  if (microseconds.empty()) return figures;
  std::sort(microseconds.begin(), microseconds.end());
  figures.count = microseconds.size();
  figures.medianUs = nearestRank(microseconds, 50);
  figures.p99Us = nearestRank(microseconds, 99);
  figures.maxUs = microseconds.back();
  return figures;
}

bool parseResidentMemory(const std::string& status, ResidentMemory* out) {
  bool peak = false, now = false;
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name;
    uint64_t kb = 0;
    // Skips lines whose second word is not a number, such as the process name. "VmRSS: 1234 kB"
    // gives 1234, with the unit left unread.
    if (!(words >> name >> kb)) continue;
    if (name == "VmHWM:") {
      out->peakKb = kb;
      peak = true;
    } else if (name == "VmRSS:") {
      out->nowKb = kb;
      now = true;
    }
  }
  // Both lines are required; on false, out may already hold one of the two figures.
  return peak && now;
}

bool readResidentMemory(pid_t pid, ResidentMemory* out) {
  return pid > 0 && parseResidentMemory(fileText("/proc/" + std::to_string(pid) + "/status"), out);
}

pid_t findEmulator(const std::string& port) {
  const size_t slash = port.rfind('/');
  // Keeps the slash in the cut, so a port directly under the root gives "/" and not an empty path.
  const std::string directory = realPath(slash == std::string::npos ? "." : port.substr(0, slash + 1));
  if (directory.empty()) return 0;
  DIR* proc = ::opendir("/proc");
  if (!proc) return 0;
  std::vector<pid_t> serving;
  while (const dirent* entry = ::readdir(proc)) {
    // Names that are not numbers, such as "self", convert to 0 and are skipped.
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid <= 0) continue;
    const std::string self = "/proc/" + std::to_string(pid);
    // The arguments, each ended by a NUL.
    const std::string arguments = fileText(self + "/cmdline");
    std::vector<std::string> words;
    for (size_t at = 0; at < arguments.size();) {
      const size_t end = std::min(arguments.find('\0', at), arguments.size());
      words.push_back(arguments.substr(at, end - at));
      at = end + 1;
    }
    // An empty command line, as kernel threads have, is passed over. Without a slash, rfind gives
    // npos and adding 1 wraps to 0, so a bare "fremu" is compared whole.
    if (words.empty() || words[0].substr(words[0].rfind('/') + 1) != "fremu") continue;
    // A relative DIR is the process's own working directory's.
    const bool serves = std::any_of(words.begin() + 1, words.end(), [&](const std::string& word) {
      if (word.empty() || word[0] == '-') return false;
      // A word that is no existing path resolves to an empty string, which cannot match because
      // directory is not empty here.
      return realPath(word[0] == '/' ? word : self + "/cwd/" + word) == directory;
    });
    if (serves) serving.push_back(pid);
  }
  ::closedir(proc);
  // fremu's peripheral process is a fork of it with the same arguments:
  // the emulator is the one whose parent is not among them.
  std::vector<pid_t> emulators;
  for (pid_t pid : serving) {
    std::istringstream status(fileText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    pid_t parent = 0;
    while (std::getline(status, line)) {
      if (line.rfind("PPid:", 0) == 0) parent = static_cast<pid_t>(std::atol(line.c_str() + 5));
    }
    // If 100 and 101 both serve and 101 has parent 100, just 100 is kept. An unreadable status
    // leaves parent at 0, which is never in the list, so that process is kept too.
    if (std::find(serving.begin(), serving.end(), parent) == serving.end()) emulators.push_back(pid);
  }
  // Two emulators on one directory cannot be told apart, so that case gives 0 just as finding none
  // does.
  return emulators.size() == 1 ? emulators[0] : 0;
}
