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
  const Pacing pacing = hooks.pacing;
  std::thread([&device, pacing] {
    HostLink link(device, device.board.hostLinePath());
    link.setPacing(pacing);
    link.run();
  }).detach();
  if (hooks.stop) {
    worker.run(*hooks.stop, pacing);
  } else {
    static const std::atomic<bool> never{false};
    worker.run(never, pacing);
  }
}

void runHostSessionOnly(Device& device, Pacing pacing) {
  HostLink link(device, device.board.hostLinePath(), HostLink::MainLoop::kAbsent);
  link.setPacing(pacing);
  link.run();
}
