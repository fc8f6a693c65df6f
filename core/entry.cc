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

EntryOptions entryOptionsOf(int argc, const char* const* argv) {
  EntryOptions options;
  const char* first = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--timed") {
      options.pacing = Pacing::kTimed;
    } else if (!first) {
      first = argv[i];
    }
  }
  options.mode = entryModeOf(first);
  return options;
}

void runRegister(Device& device, const EntryHooks& hooks) {
  std::srand(static_cast<unsigned>(device.board.now()));
  CoreWorker worker(device);
  worker.init();
  if (hooks.beforeHostThread) hooks.beforeHostThread();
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
    worker.run(pacing);
  }
}

void runHostSessionOnly(Device& device, Pacing pacing, HostFrameObserver* frames) {
  HostLink link(device, device.board.hostLinePath(), HostLink::MainLoop::kAbsent);
  link.setPacing(pacing);
  link.setFrameObserver(frames);
  link.run();
}
