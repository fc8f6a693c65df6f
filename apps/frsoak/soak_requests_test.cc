#include "apps/frsoak/soak_requests.h"

#include <gtest/gtest.h>

#include <cstring>

#include "client/requests.h"
#include "link/host_frame.h"
#include "tests/support/code_page_conversion.h"

namespace {

// The command and data of a whole request frame that the register takes;
// false for anything else (noise before it, a truncated or overlong frame, a
// wrong check word, an ENQ burst).
bool wholeRequest(const Bytes& frame, uint8_t* commandCode, Bytes* data) {
  constexpr size_t kHead = 3, kCommandAndId = 5, kCrc = 2;
  if (frame.size() < kHead + kCommandAndId + kCrc || frame[0] != hostframe::kStart) return false;
  const size_t length = frame[1] + 256u * frame[2];
  if (length + kHead + kCrc != frame.size()) return false;
  const uint16_t crc = hostframe::frameCrc(static_cast<uint16_t>(length), &frame[kHead], length);
  if (frame[frame.size() - 2] != (crc & 0xFF) || frame[frame.size() - 1] != (crc >> 8)) return false;
  *commandCode = frame[3];
  data->assign(frame.begin() + kHead + kCommandAndId, frame.end() - kCrc);
  return true;
}

bool beginsPrinterCommand(uint8_t byte) { return byte == 0x10 || byte == 0x1B || byte == 0x1C || byte == 0x1D; }

// What the printer receives as it is: the raw bytes, and the text after a
// print-text request's four attribute bytes.
TEST(SoakRequests, BytesForThePrinterNeverHoldAPrinterCommand) {
  unsigned long raw = 0, text = 0;
  for (uint32_t seed : {1u, 7u, 20261218u}) {
    SoakRequests generator(seed, Credentials{20, 30});
    for (int i = 0; i < 50000; ++i) {
      const SoakRequest r = generator.next();
      uint8_t code = 0;
      Bytes data;
      if (!wholeRequest(concat({r.first, r.second}), &code, &data)) continue;
      size_t from = 0;
      if (code == command::kPrintRaw) {
        ++raw;
      } else if (code == command::kPrintText) {
        ++text;
        from = 4;
      } else {
        continue;
      }
      for (size_t at = from; at < data.size(); ++at) {
        ASSERT_FALSE(beginsPrinterCommand(data[at])) << "seed " << seed << " request " << i << " byte " << at;
      }
    }
  }
  // Mutated and random requests reach the command too, not only the
  // sequences that print.
  EXPECT_GT(raw, 1000u);
  // Print-text requests are built from UTF-8 text: none without iconv.
  SKIP_WITHOUT_CP866_CONVERSION();
  EXPECT_GT(text, 1000u);
}

}  // namespace
