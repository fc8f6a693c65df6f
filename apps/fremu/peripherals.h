// The far ends of the emulated board's serial lines, played by a process of
// their own so that the core keeps exactly its two threads.
//
// Host line: two pseudo-terminals. The host program opens one (DIR/host
// points to it); the core opens the other with its own serial port code; the
// peripheral process carries bytes between their master ends. It keeps both
// slave ends open itself, so the host may close and reopen DIR/host without
// the core ever seeing the line vanish. When a host program opens its end,
// the answers the previous program left unread are dropped, unless a
// program holds the line at that moment (client/host_client.h opens it
// exclusively): the open is then another's, refused the line, and the
// holder's answers stay. Every end is
// non-blocking, with a pending buffer per direction, so that an end that
// does not read (a busy core, a host that reads nothing) holds back only its
// own direction, never the printer.
//
// Printer line: one pseudo-terminal. The core opens its slave end as its
// printer line; the peripheral process reads the master end, hands every
// byte to a VirtualPrinter kept in DIR (virtual_printer.h) and writes the
// printer's status answers back.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "base/bytes.h"
#include "board/pseudo_terminal.h"

// Whether bytes[from..] are whole host frames (04, a 16-bit length, that
// many bytes and the check word), any other byte counting as a whole: the
// core's frame reader takes those one at a time, and a frame only whole.
bool wholeFrames(const Bytes& bytes, size_t from = 0);

class Peripherals {
 public:
  Peripherals() = default;
  ~Peripherals();
  Peripherals(const Peripherals&) = delete;
  Peripherals& operator=(const Peripherals&) = delete;

  // Makes the lines and starts the peripheral process, whose printer keeps
  // its files in `directory` (the board's DIR, which must exist). Must be
  // called before the process has any thread besides the main one. False
  // when the lines cannot be made. A burst on the host line goes on as soon
  // as it is whole frames, else once the line has been quiet for 2 ms (so a
  // request reaches the core whole); the printer's bytes go on after 2 ms
  // of quiet, or with `fast` (fremu without --timed) as they come. The
  // peripheral process closes its copy of closeInChild (the board
  // directory's lock, which must go with fremu itself).
  bool start(const std::string& directory, bool fast = false, int closeInChild = -1);

  // The core's end of the host line, and the host program's end.
  std::string coreHostLine() const { return coreSide_ ? coreSide_->slavePath() : ""; }
  std::string hostLine() const { return hostSide_ ? hostSide_->slavePath() : ""; }
  // The core's end of the printer line.
  std::string corePrinterLine() const { return printerSide_ ? printerSide_->slavePath() : ""; }

  // The peripheral process, or -1 when it is not running.
  pid_t processId() const { return child_; }

  // Ends the peripheral process.
  void stop();

 private:
  std::unique_ptr<board::PtyPair> hostSide_;
  std::unique_ptr<board::PtyPair> coreSide_;
  std::unique_ptr<board::PtyPair> printerSide_;
  volatile pid_t child_ = -1;
};
