/*
 * Gives a test a scratch directory that lives as long as its TempDir object, and helpers that read
 * and write whole files or patch bytes inside one.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "frtest-XXXXXX").string();
  // mkdtemp replaces the six X's in the buffer itself, so path_ can be taken from pattern only
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

Bytes readFileBytes(const std::string& path) {
  // A file that cannot be opened reads as empty, the same as an empty one.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string readFileText(const std::string& path) { return textOf(readFileBytes(path)); }

void writeFileText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool writeFileBytesAt(const std::string& path, uint64_t offset, const Bytes& bytes) {
  // Opening with in as well as out keeps the existing contents and fails when the file is missing,
  // so the result is then false.
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.flush();
  return static_cast<bool>(file);
}
