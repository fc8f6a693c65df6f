#include "link/link_commands.h"

namespace {

constexpr uint32_t kShortStatus = 16;
constexpr uint32_t kFullStatus = 48;
constexpr uint32_t kModelData = 49;
constexpr uint32_t kDeviceInfo = 50;
constexpr uint32_t kFirmwareVersion = 51;
constexpr uint32_t kRegDataValue = 68;
constexpr uint32_t kPrinterStatus = 192;

constexpr int kUnknownCommand = 10;
constexpr int kNoModelData = 13;

// Whether valid model data is present; the identity holders join here.
bool modelDataValid(Device&) { return false; }
std::string serialNumberText(Device&) { return ""; }

}  // namespace

bool isLinkCommand(uint32_t command) {
  switch (command) {
    case kShortStatus:
    case kFullStatus:
    case kModelData:
    case kDeviceInfo:
    case kFirmwareVersion:
    case kRegDataValue:
      return true;
    default:
      return false;
  }
}

bool answerLinkCommand(Device& device, IProcessingQueue& queue, const CoreTransaction& transaction,
                       CoreApiResult& result) {
  if (!isLinkCommand(transaction.command)) return false;
  result = CoreApiResult();
  switch (transaction.command) {
    case kShortStatus: {
      Bytes payload = device.status.shortStatus(modelDataValid(device));
      result = payload.empty() ? CoreApiResult(kNoModelData) : CoreApiResult(0, std::move(payload));
      break;
    }
    case kFullStatus: {
      CoreTransaction printerQuery = transaction;
      printerQuery.command = kPrinterStatus;
      CoreApiResult ignored;
      queue.exec(printerQuery, ignored);
      Bytes payload = device.status.fullStatus(modelDataValid(device), serialNumberText(device));
      result = payload.empty() ? CoreApiResult(kNoModelData) : CoreApiResult(0, std::move(payload));
      break;
    }
    case kFirmwareVersion:
      result = CoreApiResult(0, firmwareVersionBytes());
      break;
    default:
      // Model data, device information and registration values arrive with
      // the identity memory.
      result = CoreApiResult(kUnknownCommand);
      break;
  }
  result.id = transaction.id;
  return true;
}
