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
  std::thread([&device] {
    HostLink link(device, device.board.hostLinePath());
    link.run();
  }).detach();
  if (hooks.stop) {
    worker.run(*hooks.stop);
  } else {
    worker.run();
  }
}

void runHostSessionOnly(Device& device) {
  HostLink link(device, device.board.hostLinePath(), HostLink::MainLoop::kAbsent);
  link.run();
}
