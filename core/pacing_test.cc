// The two pacings of the host thread and the main loop (link/pacing.h) give
// the same answers, the same archive and the same paper for the same
// requests: a register's life from its factory number to a closed shift,
// with reports, a copy, a cancelled receipt and a broken frame. Paced by
// events neither thread pauses for a time.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>

#include "base/result_codes.h"
#include "board/memory_board.h"
#include "core/core_worker.h"
#include "device/build_time.h"
#include "documents/receipt_operation.h"
#include "encoding/coding.h"
#include "link/host_frame.h"
#include "link/host_link.h"
#include "storage/cashier_table.h"
#include "storage/tax_rate.h"
#include "tests/support/cp866.h"
#include "tests/support/little_endian.h"
#include "tests/support/scripted_host_line.h"
#include "tests/support/scripted_printer.h"
#include "tests/support/wait_counting_board.h"

namespace {

constexpr char kArchive[] = "/sd/V0XD24TX";

// What a session leaves.
struct Session {
  std::vector<Bytes> answers;
  std::vector<uint8_t> archive;
  Bytes paper;
  // Every pause of both threads, in milliseconds, and the waits for each other.
  std::vector<int> pauses;
  int awaits = 0;
};

Bytes withCashier(const Bytes& body = {}) {
  Bytes out = {20};
  putFixed32(&out, kDefaultServicePassword);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes item(const Tlv& tlv) { return tlv.encode(); }

Tlv position(const std::string& name, uint64_t price) {
  return Tlv::stlv(kPositionTag, {Tlv::text(kItemNameTag, cp866(name)), Tlv::vln(kPriceTag, price),
                                  Tlv::fvln(kQuantityTag, Decimal(1000, 1500)), Tlv::byte(kVatCodeTag, 1),
                                  Tlv::byte(kSectionNumberTag, 1)});
}

struct Request {
  uint8_t command;
  Bytes data;
};

// Every request of the session, in order.
std::vector<Request> requests() {
  return {
      {51, {}},
      {63, withCashier(bytesOf("0000000042"))},
      {8, withCashier()},
      {7, item(Tlv::text(11048, cp866("ООО Ромашка")))},
      {7, item(Tlv::text(11187, cp866("Магазин")))},
      {7, item(Tlv::text(11009, cp866("Москва, ул. Ленина, 1")))},
      {7, item(TaxRate(1, 2000, cp866("НДС 20%")).toStorage(0))},
      {9, bytesOf(std::string("7701234567\0\0", 12) + "0000000001002003")},
      {17, withCashier()},
      {18, {}},
      {162, withCashier()},
      {163, le64(100000)},
      {21, withCashier({0})},
      {7, item(position("Хлеб", 4590))},
      {7, item(position("Молоко", 8900))},
      // 1.5 x 45.90 + 1.5 x 89.00 = 202.35, paid with 250.00.
      {22, concat({le64(25000), le64(0)})},
      {21, withCashier({2})},
      {7, item(position("Хлеб", 4590))},
      {6, {}},
      {176, {}},
      {54, {}},
      {57, {}},
      {177, withCashier({1})},
      {58, withCashier()},
      {178, withCashier({4, 0, 0, 0})},
      {164, withCashier()},
      {165, le64(100000 + 20235)},
      {19, withCashier()},
      {20, {}},
  };
}

Session run(Pacing pacing) {
  board::MemoryBoard memory;
  memory.setNow(buildTime() + 86400);
  memory.setContents(memory.identityMemoryPath(), Bytes(board::kIdentityMemorySize, 0xFF));
  WaitCountingBoard board(memory);
  Device device(board);
  auto printerLine = std::make_unique<ScriptedPrinter>(std::deque<int>{}, 0x00);
  ScriptedPrinter* printer = printerLine.get();
  CoreWorker worker(device, std::make_unique<PrinterPort>(device, std::move(printerLine), [](int) {}));
  worker.init();

  std::deque<Bytes> frames;
  uint32_t id = 100;
  for (const Request& r : requests()) frames.push_back(hostframe::encodeRequest(r.command, ++id, r.data));
  // A frame whose check word is wrong, then the last request again.
  Bytes broken = hostframe::encodeRequest(54, ++id, {});
  broken.back() ^= 0xFF;
  frames.insert(frames.end() - 1, broken);

  std::atomic<bool> stop{false};
  std::thread mainLoop([&] { worker.run(stop, pacing); });
  auto line = std::make_unique<ScriptedLine>(std::move(frames));
  ScriptedLine* host = line.get();
  HostLink link(device, std::move(line));
  link.setPacing(pacing);
  host->link = &link;
  link.run();
  stop = true;
  CoreQueue::wakeMainLoop();
  mainLoop.join();
  return {host->written, memory.contents(kArchive), printer->written, board.pauses(), board.awaits()};
}

std::vector<int> statuses(const std::vector<Bytes>& answers) {
  std::vector<int> out;
  for (const Bytes& frame : answers) {
    hostframe::Answer answer;
    out.push_back(hostframe::decodeAnswer(frame, &answer) ? answer.status : -1);
  }
  return out;
}

TEST(PacingTest, EventsGiveTheSameAnswersArchiveAndPaperAsTheTimedSteps) {
  const Session timed = run(Pacing::kTimed);
  const Session events = run(Pacing::kEvents);

  // Every request answered, in order: all taken but the state asked after
  // the cancel (no document in progress), the broken frame (its check
  // word) and the line's end (no frame start).
  std::vector<int> expected(requests().size(), result::kOk);
  expected[19] = result::kNoDocumentInProgress;
  expected.insert(expected.end() - 1, result::kLinkCrc);
  expected.push_back(result::kLinkNoFrameStart);
  EXPECT_EQ(statuses(events.answers), expected);

  EXPECT_EQ(events.answers, timed.answers);
  EXPECT_EQ(events.archive, timed.archive);
  EXPECT_EQ(events.paper, timed.paper);
  EXPECT_GT(events.archive.size(), 16777220u);

  // Paced by events the only pause is the one before the answer to the
  // line's end (a line that gives nothing is tried every 20 ms); the
  // threads waited for each other instead. Paced by time both did.
  EXPECT_EQ(events.pauses, std::vector<int>{20});
  EXPECT_GE(events.awaits, static_cast<int>(requests().size()));
  EXPECT_EQ(timed.awaits, 0);
  EXPECT_GT(timed.pauses.size(), requests().size());
}

}  // namespace
