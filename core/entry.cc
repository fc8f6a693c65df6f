/*
 * Turns the first argument into a mode and runs the process in it. In normal operation start-up
 * finishes before the host thread exists, so no host request can arrive while the tables and
 * archive are loading. From then on the two threads work side by side on the same Device.
 */
#include "core/entry.h"

#include <cstdlib>
#include <string>
#include <thread>

#include "core/core_worker.h"
#include "link/host_link.h"

EntryMode entryModeOf(const char* firstArgument) {
  if (!firstArgument) return EntryMode::kNormal;
  const std::string argument = firstArgument;
  if (argument == "-c") return EntryMode::kClearIdentity;
  if (argument == "-d") return EntryMode::kDumpIdentity;
  if (argument == "-s") return EntryMode::kHostSessionOnly;
  return EntryMode::kNormal;
}

void runRegister(Device& device, const EntryHooks& hooks) {
  std::srand(static_cast<unsigned>(device.board.now()));
  CoreWorker worker(device);
  worker.init();
  if (hooks.beforeHostThread) hooks.beforeHostThread();
  // Copied out of hooks because the detached thread may outlive them. The device is captured by
  // reference, so it must live as long as that thread.
  const Pacing pacing = hooks.pacing;
  HostFrameObserver* const frames = hooks.frames;
  std::thread([&device, pacing, frames] {
    HostLink link(device, device.board.hostLinePath());
    link.setPacing(pacing);
    link.setFrameObserver(frames);
    link.run();
  }).detach();
  if (hooks.stop) {
    worker.run(*hooks.stop, pacing);
  } else {
    static const std::atomic<bool> never{false};
    worker.run(never, pacing);
  }
}

void runHostSessionOnly(Device& device, Pacing pacing, HostFrameObserver* frames) {
  HostLink link(device, device.board.hostLinePath(), HostLink::MainLoop::kAbsent);
  link.setPacing(pacing);
  link.setFrameObserver(frames);
  link.run();
}
