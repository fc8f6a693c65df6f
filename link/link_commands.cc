/*
 * Answers a few host queries from the device's status and identity records, each as a status code
 * with payload bytes. isLinkCommand filters the code first, then answerLinkCommand builds the
 * result case by case and stamps the transaction's id on it last. Full status is the one case that
 * uses the queue: it blocks until its printer query is answered, and only then reads the flags.
 */
#include "link/link_commands.h"

#include "base/result_codes.h"
#include "encoding/coding.h"

namespace {

constexpr uint32_t kShortStatus = 16;
constexpr uint32_t kFullStatus = 48;
constexpr uint32_t kModelData = 49;
constexpr uint32_t kDeviceInfo = 50;
constexpr uint32_t kFirmwareVersion = 51;
constexpr uint32_t kRegDataValue = 68;
constexpr uint32_t kPrinterStatus = 192;

// Everything in the model record before its 4-byte check word.
constexpr size_t kModelDataAnswerSize = 44;
// Follows the three version bytes, so the device id starts at offset 11 of the answer.
const Bytes kDeviceInfoConstant = {0x3E, 0, 0, 0, 0, 0, 0, 0};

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

bool answerLinkCommand(Device& device, IProcessingQueue* queue, const CoreTransaction& transaction,
                       CoreApiResult& result) {
  if (!isLinkCommand(transaction.command)) return false;
  result = CoreApiResult();
  switch (transaction.command) {
    case kShortStatus: {
      Bytes payload = device.status.shortStatus(device.identity.getModelData()->isValid());
      result = payload.empty() ? CoreApiResult(result::kNoModelData) : CoreApiResult(0, std::move(payload));
      break;
    }
    case kFullStatus: {
      // The copy keeps the host's id, so the printer result is posted and taken under that same id
      // before this answer exists.
      CoreTransaction printerQuery = transaction;
      printerQuery.command = kPrinterStatus;
      // Nothing would pop the query without a main loop.
      CoreApiResult ignored(result::kLinkNoResult);
      if (queue != nullptr) queue->exec(printerQuery, ignored);
      auto model = device.identity.getModelData();
      Bytes payload = device.status.fullStatus(model->isValid(), model->factoryNumber());
      result = payload.empty() ? CoreApiResult(result::kNoModelData) : CoreApiResult(0, std::move(payload));
      break;
    }
    case kModelData: {
      auto model = device.identity.getModelData();
      if (!model->isValid()) {
        result = CoreApiResult(result::kNoModelData);
        break;
      }
      Bytes image = model->image();
      // resize also pads a shorter image with zeros, so the answer has this length whatever
      // image() returns.
      image.resize(kModelDataAnswerSize);
      result = CoreApiResult(0, std::move(image));
      break;
    }
    case kDeviceInfo: {
      const Bytes deviceId = device.identity.getDeviceId();
      if (deviceId.empty()) {
        result = CoreApiResult(result::kIdentityFailure);
        break;
      }
      result = CoreApiResult(0, concat({firmwareVersionBytes(), kDeviceInfoConstant, deviceId}));
      break;
    }
    case kFirmwareVersion:
      result = CoreApiResult(0, firmwareVersionBytes());
      break;
    case kRegDataValue: {
      // The length is checked before the registration data, so a malformed request gets kBadData
      // even when no registration is held.
      if (transaction.data.size() != 2) {
        result = CoreApiResult(result::kBadData);
        break;
      }
      auto reg = device.identity.getRegData();
      if (!reg->isValid()) {
        result = CoreApiResult(result::kNoRegData);
        break;
      }
      Bytes answer;
      // The tag comes low byte first: 1D 2B is 0x2B1D, or 11037. A tag that is not held leaves the
      // answer empty, still with status 0.
      reg->answerTag(decodeFixed16(transaction.data.data()), &answer);
      result = CoreApiResult(0, std::move(answer));
      break;
    }
  }
  // Set last because every case replaces the whole result, id included.
  result.id = transaction.id;
  return true;
}
