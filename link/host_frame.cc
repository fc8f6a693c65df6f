#include "link/host_frame.h"

#include "encoding/coding.h"
#include "encoding/crc.h"

namespace hostframe {

uint16_t frameCrc(uint16_t length, const uint8_t* body, size_t bodyLength) {
  uint8_t lengthBytes[2];
  encodeFixed16(lengthBytes, length);
  return crc16(body, bodyLength, crc16(lengthBytes, 2));
}

namespace {

Bytes frameOf(const Bytes& body) {
  const uint16_t length = static_cast<uint16_t>(body.size());
  Bytes frame;
  frame.reserve(body.size() + 5);
  frame.push_back(kStart);
  putFixed16(&frame, length);
  frame.insert(frame.end(), body.begin(), body.end());
  putFixed16(&frame, frameCrc(length, body.data(), body.size()));
  return frame;
}

}  // namespace

Bytes encodeAnswer(const CoreApiResult& result) {
  Bytes body;
  body.reserve(5 + result.data.size());
  body.push_back(static_cast<uint8_t>(result.status & 0xFF));
  if (4 + result.data.size() > kMaxAnswerIdAndData) {
    body[0] = kBadLength;
  } else {
    putFixed32(&body, result.id);
    body.insert(body.end(), result.data.begin(), result.data.end());
  }
  return frameOf(body);
}

Bytes encodeRequest(uint8_t command, uint32_t id, const Bytes& data) {
  Bytes payload;
  payload.reserve(5 + data.size());
  payload.push_back(command);
  putFixed32(&payload, id);
  payload.insert(payload.end(), data.begin(), data.end());
  return frameOf(payload);
}

size_t answerFrameSize(const Bytes& firstBytes) {
  if (firstBytes.size() < 3) return 0;
  return 5 + decodeFixed16(firstBytes.data() + 1);
}

bool decodeAnswer(const Bytes& frame, Answer* answer) {
  if (frame.size() < 6 || frame[0] != kStart) return false;
  const uint16_t length = decodeFixed16(frame.data() + 1);
  if (frame.size() != 5u + length || length < 1) return false;
  if (frameCrc(length, frame.data() + 3, length) != decodeFixed16(frame.data() + 3 + length)) return false;
  answer->status = frame[3];
  answer->id = length >= 5 ? decodeFixed32(frame.data() + 4) : 0;
  answer->data = length > 5 ? Bytes(frame.begin() + 8, frame.begin() + 3 + length) : Bytes();
  return true;
}

}  // namespace hostframe
