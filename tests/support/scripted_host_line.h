// A host line for tests: feeds the frame reader scripted pieces, one read
// call never returning bytes of two pieces, as a gap on the line would.
// When the script runs out the line fails, and the session it belongs to
// is asked to stop. Keeps every write. One thread (the session's).
#pragma once

#include <algorithm>
#include <deque>
#include <vector>

#include "link/host_line.h"
#include "link/host_link.h"

class ScriptedLine : public HostLine {
 public:
  explicit ScriptedLine(std::deque<Bytes> pieces) : pieces_(std::move(pieces)) {}

  bool open() override { return true; }
  void close() override {}
  int read(Bytes& out, size_t n) override {
    if (pieces_.empty()) {
      if (link) link->requestStop();
      return -1;
    }
    Bytes& piece = pieces_.front();
    size_t count = std::min(n, piece.size());
    out.assign(piece.begin(), piece.begin() + count);
    piece.erase(piece.begin(), piece.begin() + count);
    if (piece.empty()) pieces_.pop_front();
    return static_cast<int>(count);
  }
  int write(const Bytes& bytes) override {
    written.push_back(bytes);
    return static_cast<int>(bytes.size());
  }

  // The session to stop when the script has run out.
  HostLink* link = nullptr;
  std::vector<Bytes> written;

 private:
  std::deque<Bytes> pieces_;
};
