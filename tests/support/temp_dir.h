// A fresh directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "base/bytes.h"

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Whole-file helpers for checks; empty when the file cannot be read.
Bytes readFileBytes(const std::string& path);
std::string readFileText(const std::string& path);
void writeFileText(const std::string& path, const std::string& text);
// Overwrites bytes of an existing file in place, from offset on; false when
// they were not all written.
bool writeFileBytesAt(const std::string& path, uint64_t offset, const Bytes& bytes);
