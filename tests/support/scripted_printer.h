// A printer for tests: answers each status request with the next scripted
// reply and keeps every byte written to it. One thread.
#pragma once

#include <deque>

#include "link/printer_port.h"

constexpr int kSilent = -2;  // no byte within the read timeout
constexpr int kError = -1;   // the read call fails

// A printer that answers each status request with the next scripted reply.
class ScriptedPrinter : public PrinterLine {
 public:
  // `afterScript` answers every request once the script has run out.
  explicit ScriptedPrinter(std::deque<int> replies, int afterScript = kSilent)
      : replies_(std::move(replies)), afterScript_(afterScript) {}
  bool isOpen() override { return open_; }
  bool open() override { return open_ = openable; }
  int read(Bytes& out, size_t) override {
    int reply = afterScript_;
    if (!replies_.empty()) {
      reply = replies_.front();
      replies_.pop_front();
    }
    if (reply == kError) return -1;
    if (reply == kSilent) return 0;
    out = {static_cast<uint8_t>(reply)};
    return 1;
  }
  int write(const Bytes& bytes) override {
    written.insert(written.end(), bytes.begin(), bytes.end());
    return static_cast<int>(bytes.size());
  }

  Bytes written;
  // False: the line cannot be opened (a printer missing at boot), and stays
  // closed until it is true again and the port opens it.
  bool openable = true;

 private:
  std::deque<int> replies_;
  int afterScript_;
  bool open_ = false;
};
