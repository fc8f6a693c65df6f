// The host frame: the one layout of every request and answer on the host line.
//
// Request (host to device), numbers little-endian:
//   04 | LEN (2) | payload (LEN bytes, at most 1024) | CRC-16 (2)
//   payload = command (1) | id (4, only when LEN >= 5) | data (LEN - 5)
// With LEN 1 to 4 the id is 0 and the data empty; with id 0 the device gives
// the request an id of its own.
//
// Answer (device to host):
//   04 | LEN (2) | status (1) | id (4) | data | CRC-16 (2)
// When id and data together exceed 4096 bytes the body is the single status
// byte 11 and LEN is 1.
//
// The CRC-16/CCITT-FALSE covers the two LEN bytes followed by the payload
// (or body). An ENQ byte (05) sent while the device waits for a frame start
// asks it to send its last answer again; every other byte there is skipped.
#pragma once

#include <cstdint>

#include "base/bytes.h"
#include "link/core_transaction.h"

namespace hostframe {

constexpr uint8_t kStart = 0x04;
constexpr uint8_t kEnq = 0x05;
constexpr size_t kMaxRequestPayload = 1024;
constexpr size_t kMaxAnswerIdAndData = 4096;


// The answer frame of a result (status sent as its low 8 bits).
Bytes encodeAnswer(const CoreApiResult& result);

// A request frame; the payload is command, id and data.
Bytes encodeRequest(uint8_t command, uint32_t id, const Bytes& data);

// The CRC-16 of a frame: over the two LEN bytes followed by the body.
uint16_t frameCrc(uint16_t length, const uint8_t* body, size_t bodyLength);

// An answer frame as the host reads it.
struct Answer {
  uint8_t status = 0;
  uint32_t id = 0;
  Bytes data;
};

// Parses one whole answer frame. False when it is not one (start byte,
// length, CRC).
bool decodeAnswer(const Bytes& frame, Answer* answer);

// How many bytes the answer frame starting at frame[0] takes in all, once its
// first three bytes are known; 0 when fewer are given.
size_t answerFrameSize(const Bytes& firstBytes);

}  // namespace hostframe
