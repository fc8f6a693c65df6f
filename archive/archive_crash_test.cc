// Crash tests of the archive: every kind of document stored after the one
// before it in the day, with the power cut at each write of the two in
// turn, losing each way a cut may lose what was not synced (all of it,
// none of it but the last write torn, a subset, a subset with the last
// write torn); every subset of those writes at every point of two stores;
// every kind with one of its writes or syncs failing; and a day of
// documents cut at random points. A store's in-place writes are synced only
// by the next store, so the cuts in the second store also lose writes of
// the first. After each restart the archive check must find the archive
// sound (every record whole and signed, numbers without a gap or a double,
// counters and section sums equal to the fold of the stored documents),
// every document the store answered 0 for must be there byte for byte, and
// the next document must store and count.
//
// FR_CRASH_POINTS (default 24) sets the number of random points,
// FR_CRASH_SUBSETS (default 1) the seeded subsets tried at each point of
// each kind, and FR_CRASH_SEED the seed; scripts/crash-test runs many more.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_check.h"
#include "archive/archive_format.h"
#include "board/faulty_board.h"
#include "board/memory_board.h"
#include "tests/support/document_day.h"

namespace {

namespace af = archive_format;
using board::FaultyBoard;
using board::MemoryBoard;
using document_day::Step;

constexpr char kArchivePath[] = "/sd/V0XD24TX";
constexpr MemoryBoard::PowerLoss kLosses[] = {
    MemoryBoard::PowerLoss::kUnsyncedLost, MemoryBoard::PowerLoss::kLastWriteTorn,
    MemoryBoard::PowerLoss::kSomeUnsyncedKept, MemoryBoard::PowerLoss::kSomeKeptLastTorn};
constexpr size_t kLossKinds = sizeof kLosses / sizeof kLosses[0];

unsigned long fromEnvironment(const char* name, unsigned long fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoul(value, nullptr, 10) : fallback;
}

class CrashTest : public testing::Test {
 protected:
  // A document the store answered 0 for, as the archive held it then.
  struct Acknowledged {
    uint32_t number;
    Bytes descriptor;
    Bytes record;
  };
  // Every file of the register.
  using Files = std::map<std::string, Bytes>;

  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    for (const char* table : {"CASHIERS", "SECTIONS", "DISCOUNTS"}) paths_.push_back(memory_.nvPath(table));
    paths_.push_back(memory_.identityMemoryPath());
    paths_.push_back(kArchivePath);
  }

  // A register that never ran: an erased identity memory, no tables, no
  // archive.
  void blank() {
    register_.halt();
    for (const std::string& path : paths_) memory_.removeFile(path);
    memory_.setContents(memory_.identityMemoryPath(), Bytes(board::kIdentityMemorySize, 0xFF));
    memory_.setNow(1767225600);
    acknowledged_.clear();
  }
  Files snapshot() {
    Files files;
    for (const std::string& path : paths_) files[path] = memory_.contents(path);
    return files;
  }
  void restore(const Files& files, time_t now, const std::vector<Acknowledged>& acknowledged) {
    register_.halt();
    faults_.clearFaults();
    for (const auto& file : files) memory_.setContents(file.first, file.second);
    memory_.setNow(now);
    acknowledged_ = acknowledged;
  }

  // Makes and stores the step's document a minute after the one before;
  // true when the host got the answer: the store answered 0 before any
  // power cut. *result: the store's answer.
  bool store(Step step, int* result = nullptr) {
    memory_.setNow(memory_.now() + 60);
    auto document = register_.make(step);
    EXPECT_NE(document, nullptr);
    if (!document) return false;
    const int answer = register_.store(document.get());
    if (result) *result = answer;
    if (faults_.powerCut() || answer != 0) return false;
    const DocDescriptor descriptor = lastDescriptor();
    acknowledged_.push_back({descriptor.docNumber(), read(af::documentSlot(descriptor.docNumber()), 64),
                             read(descriptor.fileOffset(), descriptor.length())});
    return true;
  }

  // The power goes, and the process with it: nothing it would still have
  // written (a clean stop's syncs among them) reaches the card.
  void powerOff() {
    if (!faults_.powerCut()) faults_.cutPowerAfter(0);
    register_.halt();
    faults_.clearFaults();
  }
  // The power comes back: what the cut left, a new process on it.
  void restart(MemoryBoard::PowerLoss how, uint32_t seed) {
    powerOff();
    memory_.losePower(how, seed);
    register_.boot();
  }
  void restartKeeping(uint64_t kept, bool tearLast) {
    powerOff();
    memory_.losePowerKeeping(kept, tearLast);
    register_.boot();
  }

  // The judgement after a restart: a sound archive holding every
  // acknowledged document as it was, and at most the one in flight more.
  void expectSurvivors(bool inFlight) {
    IdentityRecords identity;
    ASSERT_TRUE(readIdentityMemory(memory_, memory_.identityMemoryPath(), &identity));
    const ArchiveCheck check = checkArchive(memory_, kArchivePath, &identity);
    std::string findings;
    for (const ArchiveFinding& f : check.findings) findings += std::to_string(f.document) + ": " + f.text + "\n";
    ASSERT_TRUE(check.sound()) << findings;
    EXPECT_TRUE(check.notes.empty()) << testing::PrintToString(check.notes);
    const size_t stored = check.documents;
    EXPECT_TRUE(stored == acknowledged_.size() || (inFlight && stored == acknowledged_.size() + 1)) << stored;
    for (const Acknowledged& a : acknowledged_) {
      EXPECT_EQ(read(af::documentSlot(a.number), 64), a.descriptor) << "descriptor of " << a.number;
      EXPECT_EQ(read(lastDescriptorOf(a.number).fileOffset(), a.record.size()), a.record) << "record of " << a.number;
    }
    EXPECT_EQ(register_.device().status.lastDocNumber(), stored);
    // The document in flight counted although its answer never left: from
    // now on it is there for good like the others.
    if (stored == acknowledged_.size() + 1) {
      const DocDescriptor last = lastDescriptor();
      acknowledged_.push_back({last.docNumber(), read(af::documentSlot(last.docNumber()), 64),
                               read(last.fileOffset(), last.length())});
    }
  }

  DocDescriptor lastDescriptor() {
    DocDescriptor last;
    EXPECT_TRUE(register_.archive().lastDescriptor(&last));
    return last;
  }
  DocDescriptor lastDescriptorOf(uint32_t n) { return DocDescriptor::fromImage(read(af::documentSlot(n), 64).data()); }
  uint32_t storedDocuments() { return lastDescriptor().docNumber(); }
  Bytes read(uint64_t offset, size_t n) {
    auto file = memory_.openFile(kArchivePath, board::OpenMode::kRead);
    Bytes out(n);
    EXPECT_EQ(file->readAt(offset, out.data(), n), static_cast<long>(n));
    return out;
  }

  // The register with the first `count` steps of the day stored.
  void dayUpTo(size_t count) {
    blank();
    register_.boot();
    for (size_t i = 0; i < count; ++i) ASSERT_TRUE(store(day_[i])) << i;
  }

  // After a restart: the next document of the day (the one in flight
  // again when it was lost) must store and count.
  void storeOnFrom(size_t next) {
    if (next >= day_.size()) return;
    int result = -1;
    EXPECT_TRUE(store(day_[next], &result)) << "answer " << result;
    expectSurvivors(false);
  }

  MemoryBoard memory_;
  FaultyBoard faults_{memory_};
  document_day::Register register_{faults_};
  const std::vector<Step> day_ = document_day::aDay();
  std::vector<std::string> paths_;
  std::vector<Acknowledged> acknowledged_;
};

// The places in the day of each kind of document (receipts of a money-in
// and a money-out type, the first and a second registration).
std::vector<size_t> placesOfEachKind(const std::vector<Step>& day) {
  std::vector<size_t> places;
  for (Step kind : {Step::kFiscalization, Step::kShiftOpening, Step::kDeposit, Step::kSale, Step::kPurchase,
                    Step::kWithdrawal, Step::kShiftClosing, Step::kArchiveClose}) {
    places.push_back(static_cast<size_t>(std::find(day.begin(), day.end(), kind) - day.begin()));
  }
  const auto second = std::find(day.begin() + static_cast<long>(places[0]) + 1, day.end(), Step::kFiscalization);
  places.push_back(static_cast<size_t>(second - day.begin()));
  return places;
}

// The two stores of a cut: the one before the kind's, whose in-place writes
// are still unsynced when the kind's store begins, and the kind's own.
TEST_F(CrashTest, EachKindSurvivesAPowerCutAtEveryWriteOfItsStoreAndTheOneBefore) {
  const unsigned long subsets = fromEnvironment("FR_CRASH_SUBSETS", 1);
  for (size_t place : placesOfEachKind(day_)) {
    SCOPED_TRACE("step " + std::to_string(place));
    const size_t first = place == 0 ? 0 : place - 1;
    dayUpTo(first);
    const Files before = snapshot();
    const time_t now = memory_.now();
    const std::vector<Acknowledged> acknowledged = acknowledged_;
    const int writesBefore = faults_.writes();
    for (size_t step = first; step <= place; ++step) ASSERT_TRUE(store(day_[step]));
    const int writes = faults_.writes() - writesBefore;
    ASSERT_GE(writes, 4);

    for (int cut = 0; cut < writes; ++cut) {
      for (size_t loss = 0; loss < 2 + 2 * subsets; ++loss) {
        const MemoryBoard::PowerLoss how = kLosses[loss < 2 ? loss : 2 + loss % 2];
        const uint32_t seed = static_cast<uint32_t>(cut * 131 + loss);
        SCOPED_TRACE("cut after write " + std::to_string(cut) + ", loss " + std::to_string(static_cast<int>(how)) +
                     ", seed " + std::to_string(seed));
        restore(before, now, acknowledged);
        register_.boot();
        faults_.cutPowerAfter(cut);
        for (size_t step = first; step <= place && store(day_[step]); ++step) {
        }
        restart(how, seed);
        expectSurvivors(true);
        storeOnFrom(storedDocuments());
      }
    }
  }
}

// Every subset of the writes a cut finds unsynced, with the last write
// torn or whole, at every point of a deposit's store that follows a shift
// opening's: the opening's in-place writes, still unsynced while the
// deposit's store runs, cover parts of the records the deposit rewrites
// whole.
TEST_F(CrashTest, EverySubsetOfTheUnsyncedWritesAtEveryPointOfAStore) {
  const size_t place = 2;
  ASSERT_TRUE(day_[1] == Step::kShiftOpening && day_[2] == Step::kDeposit);
  dayUpTo(place - 1);
  const Files before = snapshot();
  const time_t now = memory_.now();
  const std::vector<Acknowledged> acknowledged = acknowledged_;
  // The two stores from a start, the second cut after `cut` writes; the
  // count of the writes left unsynced.
  int writesBefore = 0;
  auto storeAndCut = [&](int cut) {
    restore(before, now, acknowledged);
    register_.boot();
    EXPECT_TRUE(store(day_[place - 1]));
    writesBefore = faults_.writes();
    faults_.cutPowerAfter(cut);
    store(day_[place]);
    return memory_.allUnsyncedChanges();
  };
  storeAndCut(-1);
  const int writes = faults_.writes() - writesBefore;

  for (int cut = 0; cut <= writes; ++cut) {
    const int unsynced = storeAndCut(cut);
    ASSERT_LE(unsynced, 12) << "more writes left unsynced than two stores make";
    for (uint64_t kept = 0; kept < (uint64_t{1} << unsynced); ++kept) {
      for (bool tearLast : {false, true}) {
        // Only a kept last write can be torn.
        if (tearLast && (unsynced == 0 || !((kept >> (unsynced - 1)) & 1))) continue;
        SCOPED_TRACE("cut after write " + std::to_string(cut) + ", kept " + std::to_string(kept) +
                     (tearLast ? ", the last torn" : ""));
        storeAndCut(cut);
        restartKeeping(kept, tearLast);
        expectSurvivors(true);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A clean stop syncs the last store's in-place writes before it zeroes the
// redo area, and a start that completes a store syncs its writes before it
// zeroes the area: a cut at any write of either loses nothing acknowledged.
TEST_F(CrashTest, AStopOrAStartCutAtAnyWriteLosesNothing) {
  const size_t place = 6;
  dayUpTo(place);
  const Files before = snapshot();
  const time_t now = memory_.now();
  const std::vector<Acknowledged> acknowledged = acknowledged_;
  // From a start: one more store, its in-place writes unsynced.
  auto storeOne = [&] {
    restore(before, now, acknowledged);
    register_.boot();
    EXPECT_TRUE(store(day_[place]));
  };
  // The writes of a clean stop, and of a start after a cut lost the store's
  // in-place writes.
  storeOne();
  int writesBefore = faults_.writes();
  register_.halt();
  const int stopWrites = faults_.writes() - writesBefore;
  storeOne();
  powerOff();
  memory_.losePower(MemoryBoard::PowerLoss::kUnsyncedLost);
  const Files afterCut = snapshot();
  const std::vector<Acknowledged> acknowledgedAtCut = acknowledged_;
  writesBefore = faults_.writes();
  register_.boot();
  const int startWrites = faults_.writes() - writesBefore;
  ASSERT_GE(stopWrites, 1);
  ASSERT_GE(startWrites, 2) << "the start completes the store and zeroes the area";

  for (bool stop : {true, false}) {
    for (int cut = 0; cut <= (stop ? stopWrites : startWrites); ++cut) {
      for (size_t loss = 0; loss < kLossKinds; ++loss) {
        SCOPED_TRACE(std::string(stop ? "stop" : "start") + " cut after write " + std::to_string(cut) + ", loss " +
                     std::to_string(loss));
        if (stop) {
          storeOne();
          faults_.cutPowerAfter(cut);
          register_.halt();
        } else {
          powerOff();
          restore(afterCut, now, acknowledgedAtCut);
          faults_.cutPowerAfter(cut);
          register_.boot();
        }
        restart(kLosses[loss], static_cast<uint32_t>(cut));
        expectSurvivors(false);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// An archive written while the redo area held a single record at its start
// (a store cut there after it counted, whatever its number) is completed
// by a start, and grows on as before.
TEST_F(CrashTest, AStoreCutInTheSingleRecordLayoutIsCompletedAndTheArchiveGrowsOn) {
  for (size_t place : {size_t{5}, size_t{6}}) {
    const uint32_t number = static_cast<uint32_t>(place + 1);
    SCOPED_TRACE("document " + std::to_string(number));
    dayUpTo(place);
    ASSERT_TRUE(store(day_[place]));
    // Its in-place writes lost; its record alone at the start of the area,
    // the rest of the area zero, as that layout left a cut store.
    powerOff();
    memory_.losePower(MemoryBoard::PowerLoss::kUnsyncedLost);
    const Bytes area = read(af::kRedoAreaOffset, af::kRedoAreaSize);
    const auto slot = area.begin() + static_cast<long>(af::redoSlotOf(number) - af::kRedoAreaOffset);
    Bytes single(af::kRedoAreaSize, 0);
    std::copy(slot, slot + static_cast<long>(af::kRedoSlotSize), single.begin());
    ASSERT_EQ(Bytes(single.begin(), single.begin() + 4), (Bytes{'R', 'E', 'D', 'O'}));
    memory_.setContentsAt(kArchivePath, af::kRedoAreaOffset, single);
    ASSERT_NE(lastDescriptorOf(number).docNumber(), number) << "the table slot was lost";

    memory_.clearDiagnostics();
    register_.boot();
    const std::vector<std::string> diagnostics = memory_.diagnostics();
    EXPECT_NE(std::find(diagnostics.begin(), diagnostics.end(), "REPLAY STORE OF DOCUMENT " + std::to_string(number)),
              diagnostics.end())
        << testing::PrintToString(diagnostics);
    EXPECT_EQ(read(af::kRedoAreaOffset, af::kRedoAreaSize), Bytes(af::kRedoAreaSize, 0));
    expectSurvivors(false);
    for (size_t next = place + 1; next < place + 4; ++next) ASSERT_TRUE(store(day_[next])) << next;
    expectSurvivors(false);
  }
}

TEST_F(CrashTest, EachKindSurvivesAFailedWriteOrSync) {
  for (size_t place : placesOfEachKind(day_)) {
    SCOPED_TRACE("step " + std::to_string(place));
    dayUpTo(place);
    const Files before = snapshot();
    const time_t now = memory_.now();
    const std::vector<Acknowledged> acknowledged = acknowledged_;
    const int writesBefore = faults_.writes(), syncsBefore = faults_.syncs();
    ASSERT_TRUE(store(day_[place]));
    const int writes = faults_.writes() - writesBefore, syncs = faults_.syncs() - syncsBefore;

    for (FaultyBoard::Operation operation : {FaultyBoard::Operation::kWrite, FaultyBoard::Operation::kSync}) {
      const int count = operation == FaultyBoard::Operation::kWrite ? writes : syncs;
      for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE((operation == FaultyBoard::Operation::kWrite ? "write " : "sync ") + std::to_string(n));
        restore(before, now, acknowledged);
        register_.boot();
        faults_.failNth(operation, n);
        const bool answered = store(day_[place]);
        faults_.clearFaults();
        // 0 only for a store that counted; anything else leaves nothing,
        // also after a power cut.
        EXPECT_EQ(storedDocuments(), acknowledged_.size());
        restart(MemoryBoard::PowerLoss::kLastWriteTorn, static_cast<uint32_t>(n));
        expectSurvivors(false);
        storeOnFrom(answered ? place + 1 : place);
      }
    }
  }
}

TEST_F(CrashTest, ADayCutAtRandomPointsLosesNothingAcknowledged) {
  const unsigned long points = fromEnvironment("FR_CRASH_POINTS", 24);
  std::mt19937 random(static_cast<uint32_t>(fromEnvironment("FR_CRASH_SEED", 20261218)));
  const int writesBefore = faults_.writes();
  dayUpTo(day_.size());
  const int writesOfADay = faults_.writes() - writesBefore;
  for (unsigned long point = 0; point < points; ++point) {
    const int cut = static_cast<int>(random() % static_cast<uint32_t>(writesOfADay));
    const MemoryBoard::PowerLoss how = kLosses[random() % kLossKinds];
    SCOPED_TRACE("cut after write " + std::to_string(cut) + ", loss " + std::to_string(static_cast<int>(how)));
    // From a register that never ran: the cut may fall into its first
    // start, while its tables, key and archive are made.
    blank();
    faults_.clearFaults();
    faults_.cutPowerAfter(cut);
    register_.boot();
    size_t step = 0;
    while (step < day_.size() && store(day_[step])) ++step;
    ASSERT_TRUE(faults_.powerCut());
    restart(how, random());
    expectSurvivors(true);
    // The rest of the day, from the first document the archive lacks.
    for (size_t next = storedDocuments(); next < day_.size(); ++next) ASSERT_TRUE(store(day_[next])) << next;
    expectSurvivors(false);
    EXPECT_EQ(storedDocuments(), day_.size());
  }
}

}  // namespace
