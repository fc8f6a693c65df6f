// The entry point shared by the register (frcore) and the emulator (fremu).
#pragma once

#include <atomic>
#include <functional>

#include "device/device.h"
#include "link/frame_observer.h"
#include "link/pacing.h"

// What the process does, chosen by its first argument compared as a whole.
enum class EntryMode {
  kNormal,           // no argument, or any other text
  kClearIdentity,    // "-c"
  kDumpIdentity,     // "-d"
  kHostSessionOnly,  // "-s"
};
EntryMode entryModeOf(const char* firstArgument);

// The register's command line: "--timed", anywhere, runs the two threads
// paced by time (link/pacing.h) instead of by events; of the other
// arguments only the first is looked at, for the mode.
struct EntryOptions {
  EntryMode mode = EntryMode::kNormal;
  Pacing pacing = Pacing::kEvents;
};
EntryOptions entryOptionsOf(int argc, const char* const* argv);

struct EntryHooks {
  // Runs after start-up, just before the host thread starts.
  std::function<void()> beforeHostThread;
  // When given, the main loop ends once it is set; otherwise it never ends.
  const std::atomic<bool>* stop = nullptr;
  // How the host thread and the main loop wait for each other
  // (link/pacing.h). With kEvents and `stop`, whoever sets `stop` then
  // calls CoreQueue::wakeMainLoop().
  Pacing pacing = Pacing::kEvents;
  // When given, told of every host frame on the host thread
  // (link/frame_observer.h); it must live as long as the process.
  HostFrameObserver* frames = nullptr;
};

// Normal operation: seed rand(), build the core worker and run its start-up,
// start the detached host thread on the board's host line, then run the main
// loop on the calling thread.
void runRegister(Device& device, const EntryHooks& hooks);

// Only a host session on the board's host line, on the calling thread; the
// observer, when given, is told of every frame on that thread.
void runHostSessionOnly(Device& device, Pacing pacing = Pacing::kEvents, HostFrameObserver* frames = nullptr);
