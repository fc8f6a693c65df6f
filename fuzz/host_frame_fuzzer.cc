// Fuzz target: the host frame reader (HostLink::readFrame) over a byte
// source, with the answers it writes and the link-level commands it answers
// itself.
//
// Input: byte 0 flags, byte 1 a read size, then the bytes that arrive on the
// line. Flag bit 0: before the bytes are read, the check word of every frame
// found in them (a start byte, a length up to the limit and that many bytes
// with a check word after them) is made right, so that the reader gets past
// the check to the command. Flag bit 1: a read call hands over at most the
// read size in bytes (1 to 256), as a line that delivers a frame in pieces.
//
// Each frame read is answered as the session answers it: a link-level
// command by the link (its printer query answered at once), any other with
// its own data as the main thread's result (4093 bytes of it when the data
// begins with FF, an answer too long for a frame). Checked: every code the
// reader gives is a link code; a frame it takes has its command, id and data
// where the frame put them; every byte the link writes belongs to a
// well-formed answer frame with a defined status; the link never reads past
// the line's end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "encoding/coding.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_register.h"
#include "link/host_frame.h"
#include "link/host_line.h"
#include "link/host_link.h"
#include "link/link_commands.h"

namespace {

// The bytes of the input as the host line; every write kept.
class FuzzLine : public HostLine {
 public:
  FuzzLine(Bytes bytes, size_t pieceSize) : bytes_(std::move(bytes)), pieceSize_(pieceSize) {}

  bool open() override { return true; }
  void close() override {}
  int read(Bytes& out, size_t n) override {
    if (position_ >= bytes_.size()) return -1;
    size_t count = n < bytes_.size() - position_ ? n : bytes_.size() - position_;
    if (pieceSize_ != 0 && count > pieceSize_) count = pieceSize_;
    readStarts.push_back(position_);
    out.assign(bytes_.begin() + static_cast<long>(position_), bytes_.begin() + static_cast<long>(position_ + count));
    position_ += count;
    return static_cast<int>(count);
  }
  int write(const Bytes& bytes) override {
    appendBytes(&written, bytes);
    return static_cast<int>(bytes.size());
  }

  bool exhausted() const { return position_ >= bytes_.size(); }
  const Bytes& bytes() const { return bytes_; }
  Bytes written;
  // Where each read since the last clear began.
  std::vector<size_t> readStarts;

 private:
  Bytes bytes_;
  size_t pieceSize_;
  size_t position_ = 0;
};

// The main thread's side of the printer query of command 48: answered at
// once with 0. Nothing else is ever posted.
class AnsweringQueue : public IProcessingQueue {
 public:
  bool exec(const CoreTransaction& transaction, CoreApiResult& result) override {
    result = CoreApiResult(0);
    result.id = transaction.id;
    return true;
  }
  bool exec(const CoreTransaction& transaction, CoreApiResult& result, NotificationCallback) override {
    return exec(transaction, result);
  }
  bool post(const CoreTransaction&, CompletionCallback, NotificationCallback) override { return false; }
  bool pop(CoreTransaction&) override { return false; }
  CoreTransaction pop(bool* taken) override {
    if (taken) *taken = false;
    return {};
  }
  bool postResult(const CoreApiResult&) override { return false; }
  bool hasResult(uint32_t) override { return false; }
  CoreApiResult takeResult(uint32_t, bool* present) override {
    if (present) *present = false;
    return {};
  }
  size_t size() override { return 0; }
  bool notify(const CoreApiNotification&) override { return false; }
};

// The frame the reader took: its last two reads were the length and the
// rest of the frame.
void checkTaken(const FuzzLine& line, const CoreTransaction& transaction) {
  FUZZ_CHECK(line.readStarts.size() >= 3, "a frame is read as start, length and rest");
  const size_t lengthAt = line.readStarts[line.readStarts.size() - 2];
  const size_t payloadAt = line.readStarts.back();
  const Bytes& bytes = line.bytes();
  FUZZ_CHECK(bytes[lengthAt - 1] == hostframe::kStart, "a frame begins with its start byte");
  const uint16_t length = decodeFixed16(bytes.data() + lengthAt);
  FUZZ_CHECK(length >= 1 && transaction.command == bytes[payloadAt], "the command is the first payload byte");
  const uint32_t sentId = length >= 5 ? decodeFixed32(bytes.data() + payloadAt + 1) : 0;
  FUZZ_CHECK(sentId == 0 || transaction.id == sentId, "an id sent is kept");
  const Bytes sentData = length > 5 ? Bytes(bytes.begin() + static_cast<long>(payloadAt + 5),
                                            bytes.begin() + static_cast<long>(payloadAt + length))
                                    : Bytes();
  FUZZ_CHECK(transaction.data == sentData, "the data is the rest of the payload");
}

// Makes the check word of every frame found in the bytes right.
void fixCheckWords(Bytes* bytes) {
  for (size_t i = 0; i + 3 <= bytes->size();) {
    if ((*bytes)[i] != hostframe::kStart) {
      ++i;
      continue;
    }
    const uint16_t length = decodeFixed16(bytes->data() + i + 1);
    if (length > hostframe::kMaxRequestPayload || i + 5 + length > bytes->size()) {
      ++i;
      continue;
    }
    encodeFixed16(bytes->data() + i + 3 + length, hostframe::frameCrc(length, bytes->data() + i + 3, length));
    i += 5u + length;
  }
}

void checkWritten(const Bytes& written) {
  for (size_t at = 0; at < written.size();) {
    const auto from = written.begin() + static_cast<long>(at);
    const size_t size =
        hostframe::answerFrameSize(Bytes(from, from + static_cast<long>(std::min<size_t>(3, written.size() - at))));
    FUZZ_CHECK(size != 0 && at + size <= written.size(), "an answer frame is written whole");
    hostframe::Answer answer;
    const Bytes frame(written.begin() + static_cast<long>(at), written.begin() + static_cast<long>(at + size));
    FUZZ_CHECK(hostframe::decodeAnswer(frame, &answer), "every answer is a well-formed frame");
    FUZZ_CHECK(std::string(result::name(answer.status)) != "unknown", "every answer has a defined status");
    at += size;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const size_t pieceSize = (flags & 2) ? static_cast<size_t>(input.byte()) + 1 : 0;
  Bytes bytes = input.rest();
  if (flags & 1) fixCheckWords(&bytes);

  Device& device = fuzzing::FuzzRegister::instance().device();
  auto owned = std::make_unique<FuzzLine>(bytes, pieceSize);
  FuzzLine* line = owned.get();
  HostLink link(device, std::move(owned));
  AnsweringQueue queue;
  while (!line->exhausted()) {
    CoreTransaction transaction;
    line->readStarts.clear();
    const int code = link.readFrame(transaction);
    if (code != 0) {
      FUZZ_CHECK(code == result::kLinkCrc || code == result::kLinkLength || code == result::kLinkNoFrameStart,
                 "the reader gives a link code");
      link.sendAnswer(CoreApiResult(code));
      continue;
    }
    FUZZ_CHECK(transaction.id != 0, "a request taken has an id");
    checkTaken(*line, transaction);
    FUZZ_CHECK(transaction.data.size() <= hostframe::kMaxRequestPayload - 5, "the data fits a frame");
    CoreApiResult result;
    if (!answerLinkCommand(device, queue, transaction, result)) {
      Bytes answerData = transaction.data;
      if (!answerData.empty() && answerData[0] == 0xFF) answerData.resize(hostframe::kMaxAnswerIdAndData - 3);
      result = CoreApiResult(0, answerData);
      result.id = transaction.id;
    }
    FUZZ_CHECK(result.id == transaction.id, "an answer carries its request's id");
    link.sendAnswer(result);
  }
  checkWritten(line->written);
  return 0;
}
