// The commands the host link answers on the host thread, without waiting for
// the main thread: status, identity and version queries (16, 48, 49, 50, 51,
// 68). Command 48 first runs the printer status query (192) through the
// queue so that its flags are fresh.
#pragma once

#include "device/device.h"
#include "link/core_transaction.h"
#include "link/processing_queue.h"

// The firmware version, as text and as the three bytes major, minor, patch.
constexpr const char* kFirmwareVersionText = "0.0.5";
inline Bytes firmwareVersionBytes() { return {0x00, 0x00, 0x05}; }

bool isLinkCommand(uint32_t command);

// Fills the result and returns true for a link-level command; false (result
// untouched) for every other code. Host thread only. A null queue stands for
// a session without a main loop: command 48 then gives the status records as
// they stand, its printer query answered 8 at once.
bool answerLinkCommand(Device& device, IProcessingQueue* queue, const CoreTransaction& transaction,
                       CoreApiResult& result);
inline bool answerLinkCommand(Device& device, IProcessingQueue& queue, const CoreTransaction& transaction,
                              CoreApiResult& result) {
  return answerLinkCommand(device, &queue, transaction, result);
}
