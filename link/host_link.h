// HostLink: the host session on the host thread. It reads and checks request
// frames, answers the link-level commands itself, hands every other command
// to the main thread through the transaction queue and waits for its result,
// writes the answer frame, and sends the last answer again on ENQ.
//
// Runs on one thread (the host thread, or the main thread for a host-only
// session). Shares with the main thread only the queue, the status records
// and the identity holders, each under its own lock.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "device/device.h"
#include "link/core_transaction.h"
#include "link/frame_observer.h"
#include "link/host_line.h"
#include "link/pacing.h"
#include "link/processing_queue.h"

class HostLink {
 public:
  // Whether a main loop pops the queue. Without one (a host-only session)
  // every queued command answers 8 at once instead of waiting forever.
  enum class MainLoop { kRunning, kAbsent };

  // A session on the serial line at `portPath`.
  HostLink(Device& device, const std::string& portPath, MainLoop mainLoop = MainLoop::kRunning);
  // A session on any byte source (tests); null stands for no port at all.
  HostLink(Device& device, std::unique_ptr<HostLine> line, MainLoop mainLoop = MainLoop::kRunning);

  // How the session waits for results and answers (link/pacing.h); kTimed
  // unless set. Its pauses and waits go through the device's board. Before
  // run().
  void setPacing(Pacing pacing);
  // Tells the observer of every frame (link/frame_observer.h); null for
  // none, the default. Before run(); the observer must outlive the session.
  void setFrameObserver(HostFrameObserver* observer) { observer_ = observer; }

  // The session loop. Returns only after requestStop() or without a line.
  void run();
  // Ends the session once the read in progress returns.
  void requestStop() { stopRequested_ = true; }

  // Reads the next request frame into the transaction; 0 or a link code.
  int readFrame(CoreTransaction& transaction);
  // Answers a link-level command or runs the command through the queue.
  bool handleCommand(const CoreTransaction& transaction, CoreApiResult& result);
  // Keeps the result as the last answer, then frames and writes it; it
  // answers a request of `command`, or of none.
  void sendAnswer(const CoreApiResult& result, int command = HostFrameObserver::kNoCommand);

 private:
  int readOnce(Bytes& buffer, size_t n);
  // The pause before an answer, which the event pacing leaves out.
  void pause(int milliseconds);
  void readError(int number, const Bytes& buffer, const std::string& extra = "");
  // Writes the last answer again (ENQ).
  void resendAnswer();

  Device& device_;
  std::unique_ptr<HostLine> line_;
  const MainLoop mainLoop_;
  CoreQueue queue_;
  std::atomic<bool> stopRequested_{false};
  CoreApiResult lastAnswer_;
  int lastAnswerCommand_ = HostFrameObserver::kNoCommand;
  HostFrameObserver* observer_ = nullptr;
  Pacing pacing_ = Pacing::kTimed;
};
