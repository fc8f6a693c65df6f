// How the host thread and the main thread wait for each other.
#pragma once

enum class Pacing {
  // The register's own timing (frcore --timed, fremu --timed): the host
  // thread looks for its result every 20 ms, the main loop takes at most
  // one transaction every 20 ms, and an answer goes out 10 ms after its
  // result (an answer to a broken frame 20 ms after the frame). The main
  // loop wakes 50 times a second while nothing happens.
  kTimed,
  // How frcore and fremu run unless told otherwise: each thread wakes the
  // other the moment a transaction or its result is there, answers go out
  // at once, and while nothing happens both threads block (the host thread
  // in its read of the line, the main loop on its wake-up) without any
  // wake-up of their own. Transactions still run one at a time in the
  // order they came, and every answer byte, stored document and printed
  // byte is the same. A line that gives no byte is tried every 20 ms in
  // both pacings.
  kEvents,
};
