#include "fremu/owner_only.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

std::vector<std::string> secretFilesOf(const std::string& directory, const std::string& tracePath) {
  std::vector<std::string> paths = {directory + "/eeprom"};
  const std::string nv = directory + "/nv";
  std::vector<std::string> tables;
  if (DIR* listing = ::opendir(nv.c_str())) {
    while (const struct dirent* entry = ::readdir(listing)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") tables.push_back(nv + "/" + name);
    }
    ::closedir(listing);
  }
  // The order of a listing is the file system's; a message names them sorted.
  std::sort(tables.begin(), tables.end());
  paths.insert(paths.end(), tables.begin(), tables.end());
  if (!tracePath.empty()) paths.push_back(tracePath);
  return paths;
}

void makeOwnerOnly(const std::vector<std::string>& paths, std::vector<std::string>* changed) {
  for (const std::string& path : paths) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) == 0) continue;
    if (::chmod(path.c_str(), st.st_mode & 07700) == 0) changed->push_back(path);
  }
}
