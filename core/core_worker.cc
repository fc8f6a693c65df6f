#include "core/core_worker.h"

#include "core/command_table.h"
#include "core/config_worker.h"
#include "core/result_codes.h"
#include "core/sleep.h"
#include "storage/identity_eeprom.h"

namespace {
constexpr int kMainLoopPeriodMs = 20;
}

CoreWorker::CoreWorker(Device& device) : BaseWorker(device) {}

void CoreWorker::init() {
  device_.status.resetStatus();
  device_.tables.load();
  if (!IdentityEeprom(device_.board).loadIdentity(&device_.identity)) {
    device_.status.setFlag(FrStatus::identityError, true);
  }
}

void CoreWorker::run() {
  for (;;) {
    pollOnce();
    sleepMs(kMainLoopPeriodMs);
  }
}

void CoreWorker::run(const std::atomic<bool>& stop) {
  while (!stop) {
    pollOnce();
    sleepMs(kMainLoopPeriodMs);
  }
}

bool CoreWorker::pollOnce() {
  CoreTransaction transaction;
  if (!queue_.pop(transaction)) return false;
  CoreApiResult result = dispatch(transaction);
  result.id = transaction.id;
  queue_.postResult(result);
  return true;
}

CoreApiResult CoreWorker::dispatch(const CoreTransaction& transaction) {
  const CommandInfo* info = findCommand(transaction.command);
  if (!info) return CoreApiResult(result::kUnknownCommand);
  switch (info->route) {
    case CommandRoute::kCore:
      return handleCoreCommand(transaction);
    case CommandRoute::kConfig:
      return ConfigWorker(device_).handle(transaction);
    case CommandRoute::kDocuments:
    case CommandRoute::kReports:
    case CommandRoute::kLink:
      break;
  }
  return CoreApiResult(result::kUnknownCommand);
}

CoreApiResult CoreWorker::handleCoreCommand(const CoreTransaction&) {
  return CoreApiResult(result::kUnknownCommand);
}
