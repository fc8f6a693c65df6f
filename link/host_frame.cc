/*
 * Builds and parses the frames of the host line. Both encoders append their body through one
 * builder, which then fills in LEN and the CRC, so requests and answers share one framing.
 * decodeAnswer checks start byte, length and CRC before it writes to its output.
 */
#include "link/host_frame.h"

#include "base/result_codes.h"
#include "encoding/coding.h"
#include "encoding/crc.h"

namespace hostframe {

uint16_t frameCrc(uint16_t length, const uint8_t* body, size_t bodyLength) {
  uint8_t lengthBytes[2];
  encodeFixed16(lengthBytes, length);
  // Starting the body's CRC from that of the LEN bytes gives the same value as one pass over both,
  // which is how buildFrame computes it.
  return crc16(body, bodyLength, crc16(lengthBytes, 2));
}

namespace {

// Builds a frame in place: start byte, LEN, the body the writer appends,
// then the CRC over LEN and body. One buffer, no copy of the body.
template <typename WriteBody>
Bytes buildFrame(size_t bodySizeHint, WriteBody writeBody) {
  Bytes frame;
  frame.reserve(bodySizeHint + 5);
  frame.push_back(kStart);
  // Holds the place of LEN, which is known only once the body is written.
  frame.resize(3);
  writeBody(&frame);
  const uint16_t length = static_cast<uint16_t>(frame.size() - 3);
  encodeFixed16(frame.data() + 1, length);
  putFixed16(&frame, crc16(frame.data() + 1, frame.size() - 1));
  return frame;
}

}  // namespace

Bytes encodeAnswer(const CoreApiResult& result) {
  // Beside the 4-byte id, at most 4092 data bytes fit.
  const bool fits = 4 + result.data.size() <= kMaxAnswerIdAndData;
  return buildFrame(5 + result.data.size(), [&](Bytes* frame) {
    if (!fits) {
      frame->push_back(result::kLinkLength);
      return;
    }
    frame->push_back(static_cast<uint8_t>(result.status & 0xFF));
    putFixed32(frame, result.id);
    frame->insert(frame->end(), result.data.begin(), result.data.end());
  });
}

Bytes encodeRequest(uint8_t command, uint32_t id, const Bytes& data) {
  return buildFrame(5 + data.size(), [&](Bytes* frame) {
    frame->push_back(command);
    putFixed32(frame, id);
    frame->insert(frame->end(), data.begin(), data.end());
  });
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
  // Data starts at offset 8: start byte and LEN take 3 bytes, status and id 5.
  answer->data = length > 5 ? Bytes(frame.begin() + 8, frame.begin() + 3 + length) : Bytes();
  return true;
}

}  // namespace hostframe
