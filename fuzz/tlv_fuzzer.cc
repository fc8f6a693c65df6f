// Fuzz target: the TLV codec's parsers over any bytes.
//
// Input: the bytes, taken three ways: as one encoded item (decode), as items
// taken off the front one by one (takeFront), and as the value of an STLV
// (toStlv). Each parse is checked against what its contract promises: what
// parses re-encodes to the bytes it came from, a failed parse leaves its
// input and its item as stated, and the three ways agree on the items.
#include <cstddef>
#include <cstdint>

#include "encoding/coding.h"
#include "encoding/tlv.h"
#include "fuzz/fuzz_input.h"

namespace {

void checkDecode(const Bytes& input) {
  Tlv item(7, {1, 2, 3});
  const bool ok = item.decode(input);
  if (input.size() < Tlv::kHeaderSize) {
    FUZZ_CHECK(!ok && item.tag() == 0 && item.value().empty(), "a short input decodes to nothing");
    return;
  }
  FUZZ_CHECK(item.tag() == decodeFixed16(input.data()), "decode keeps the tag it read");
  const bool whole = Tlv::kHeaderSize + decodeFixed16(input.data() + 2) == input.size();
  FUZZ_CHECK(ok == whole, "decode takes exactly one whole item");
  if (!ok) {
    FUZZ_CHECK(item.value().empty(), "a failed decode leaves no value");
    return;
  }
  FUZZ_CHECK(Bytes(input.begin() + Tlv::kHeaderSize, input.end()) == item.value(), "decode takes the value");
  if (item.isValid()) FUZZ_CHECK(item.encode() == input, "a decoded item encodes to its input");
  if (!item.isValid()) FUZZ_CHECK(item.encode().empty(), "an invalid item encodes to nothing");
}

// Takes items off the front while it can; returns them all (valid or not)
// and leaves in *rest what could not be taken.
TlvList takeAll(const Bytes& input, Bytes* rest) {
  TlvList taken;
  *rest = input;
  Bytes consumed;
  for (;;) {
    const size_t before = rest->size();
    Tlv item(9, {9});
    if (!item.takeFront(rest)) {
      FUZZ_CHECK(rest->size() == before, "a failed takeFront leaves its input");
      FUZZ_CHECK(item.tag() == 0 && item.value().empty(), "a failed takeFront clears its item");
      break;
    }
    FUZZ_CHECK(before - rest->size() == Tlv::kHeaderSize + item.length(), "takeFront removes the item's bytes");
    putFixed16(&consumed, item.tag());
    putFixed16(&consumed, static_cast<uint16_t>(item.length()));
    appendBytes(&consumed, item.value());
    taken.push_back(item);
  }
  appendBytes(&consumed, *rest);
  // Taken from the front only, each as it stood, and nothing of the rest
  // changed.
  FUZZ_CHECK(consumed == input, "the taken items and the rest are the input");
  return taken;
}

void checkStlv(const Bytes& input, const TlvList& taken, const Bytes& rest) {
  if (input.size() > Tlv::kMaxValueSize) return;
  bool ok = true;
  const TlvList items = Tlv(1, input).toStlv(&ok);
  TlvList valid;
  for (const Tlv& item : taken) {
    if (item.isValid()) valid.push_back(item);
  }
  FUZZ_CHECK(items.size() == valid.size(), "toStlv yields the valid items takeFront finds");
  for (size_t i = 0; i < items.size(); ++i) {
    FUZZ_CHECK(items[i].tag() == valid[i].tag() && items[i].value() == valid[i].value(), "the same items");
  }
  FUZZ_CHECK(ok == (rest.empty() && !valid.empty()), "toStlv is whole only when the value splits into items");

  const Tlv rebuilt = Tlv::stlv(2, items);
  Bytes expected;
  for (const Tlv& item : items) appendBytes(&expected, item.encode());
  FUZZ_CHECK(rebuilt.value() == expected, "an STLV is its items encoded back to back");
  if (!items.empty()) {
    bool again = false;
    const TlvList back = rebuilt.toStlv(&again);
    FUZZ_CHECK(again && back.size() == items.size(), "an STLV built from items splits into them");
  }
}

void checkFixedReaders(const Bytes& input) {
  const Tlv item(3, input);
  bool ok = true;
  item.toByte(&ok);
  FUZZ_CHECK(ok == (input.size() == 1), "toByte takes one byte");
  item.toUint16(&ok);
  FUZZ_CHECK(ok == (input.size() == 2), "toUint16 takes two bytes");
  const uint32_t word = item.toUint32(&ok);
  FUZZ_CHECK(ok == (input.size() == 4), "toUint32 takes four bytes");
  const uint32_t time = item.toUnixTime(&ok);
  FUZZ_CHECK(ok == (input.size() == 4 || input.size() == 8), "toUnixTime takes four or eight bytes");
  if (ok) FUZZ_CHECK(time == decodeFixed32(input.data()), "the low half of the time");
  if (input.size() == 4) FUZZ_CHECK(word == time, "a 4-byte time is the word");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Bytes input(data, data + size);
  checkDecode(input);
  Bytes rest;
  const TlvList taken = takeAll(input, &rest);
  checkStlv(input, taken, rest);
  checkFixedReaders(input);
  return 0;
}
