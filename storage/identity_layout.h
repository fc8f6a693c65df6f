// The layout of the identity memory, the EEPROM of board::kIdentityMemorySize
// bytes that the board reaches at identityMemoryPath(): the one home of every
// offset in it.
//
//   offset  width  content
//   0       48     ModelData image (storage/model_data.h)
//   48      968    RegData image (storage/reg_data.h)
//   1016    3064   not used (0xFF after a clear)
//   4080    16     device identifier, drawn once from the random source when
//                  found erased (all 0xFF) and kept until the memory is cleared
#pragma once

#include <cstdint>

#include "board/board.h"
#include "storage/identity.h"
#include "storage/model_data.h"
#include "storage/reg_data.h"

namespace identity_layout {

constexpr uint64_t kModelDataOffset = 0;
constexpr uint64_t kRegDataOffset = 48;
constexpr uint64_t kUnusedOffset = 1016;
constexpr uint64_t kDeviceIdOffset = 4080;

static_assert(kRegDataOffset == kModelDataOffset + kModelDataSize, "the registration follows the model");
static_assert(kUnusedOffset == kRegDataOffset + kRegDataSize, "the unused bytes follow the registration");
static_assert(kDeviceIdOffset + kDeviceIdSize == board::kIdentityMemorySize, "the identifier ends the memory");

}  // namespace identity_layout
