// An observer of a host session's frames: told of each request frame read
// and each answer frame written, for a frame log. A HostLink has none unless
// one is set, and then costs no more than a null test per frame.
//
// Threads: a session calls its observer only from the thread that runs the
// session (the host thread, or the caller of a host-only session), one call
// at a time. An observer that other threads also touch locks its own state.
// The calls sit between a request and its answer: they must be short and
// must not throw.
#pragma once

#include "link/core_transaction.h"

class HostFrameObserver {
 public:
  // `command` of an answer when no request frame stands behind it: the
  // answer to a frame that could not be read (a link code), or the initial
  // answer sent on ENQ before any other.
  static constexpr int kNoCommand = -1;

  virtual ~HostFrameObserver() = default;

  // A request frame read whole with a good check word, before it is handled.
  virtual void requestRead(const CoreTransaction& request) = 0;
  // An answer frame written to the line: the answer to a request of
  // `command`, or kNoCommand. `repeated`: the last answer written again on
  // the host's ENQ.
  virtual void answerWritten(const CoreApiResult& answer, int command, bool repeated) = 0;
};
