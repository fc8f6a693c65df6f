// How the host thread and the main thread wait for each other.
#pragma once

enum class Pacing {
  // As the register runs: the host thread looks for its result every 20 ms,
  // the main loop takes at most one transaction every 20 ms, and an answer
  // goes out 10 ms after its result (an answer to a broken frame 20 ms
  // after the frame).
  kTimed,
  // For test suites (fremu --fast): each thread wakes the other with an
  // event the moment a transaction or its result is there, and answers go
  // out at once. Transactions still run one at a time in the order they
  // came, and every answer byte is the same.
  kEvents,
};
