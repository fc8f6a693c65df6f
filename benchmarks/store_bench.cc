// The cost of storing a document: a receipt stored whole (its record, the
// redo record of its in-place writes in its slot, one sync, the in-place
// writes), on the emulated board's disk and in memory, beside the bare
// writes and syncs such a store must make on the same file; and a
// register's first start, which makes the archive.
#include <benchmark/benchmark.h>

#include <memory>

#include "archive/archive_format.h"
#include "board/emulated_board.h"
#include "board/memory_board.h"
#include "tests/support/document_day.h"
#include "tests/support/temp_dir.h"

namespace {

using document_day::Step;

// A registered register with an open shift on the board.
std::unique_ptr<document_day::Register> openShift(board::Board& board) {
  auto r = std::make_unique<document_day::Register>(board);
  r->boot();
  for (Step step : {Step::kFiscalization, Step::kShiftOpening}) {
    auto document = r->make(step);
    if (!document || r->store(document.get()) != 0) return nullptr;
  }
  return r;
}

void storeReceipts(benchmark::State& state, board::Board& board) {
  auto r = openShift(board);
  if (!r) {
    state.SkipWithError("the register could not be registered");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto sale = r->make(Step::kSale);
    state.ResumeTiming();
    if (r->store(sale.get()) != 0) {
      state.SkipWithError("a store failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StoreReceiptOnDisk(benchmark::State& state) {
  TempDir dir;
  board::EmulatedBoard board({dir.path(), true, "", "", board::kNoDiagnostics});
  board.ensureIdentityMemory();
  storeReceipts(state, board);
}
// A fixed count: each run stores into one archive, which holds at most
// 250 000 documents, and a run long enough by the clock on a loaded machine
// could reach that and fail its last stores.
BENCHMARK(BM_StoreReceiptOnDisk)->Iterations(5000)->Unit(benchmark::kMicrosecond);

void BM_StoreReceiptInMemory(benchmark::State& state) {
  board::MemoryBoard board;
  board.setContents(board.identityMemoryPath(), Bytes(board::kIdentityMemorySize, 0xFF));
  storeReceipts(state, board);
}
BENCHMARK(BM_StoreReceiptInMemory)->Iterations(50000)->Unit(benchmark::kMicrosecond);

// A register's first start on a new card: its tables, its identity
// memory's key and its archive file made, the archive opened. Each start
// in a directory of its own, made and removed outside the timing.
void BM_FirstStart(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<TempDir>();
    auto board = std::make_unique<board::EmulatedBoard>(
        board::EmulatedBoardOptions{dir->path(), true, "", "", board::kNoDiagnostics});
    board->ensureIdentityMemory();
    document_day::Register r(*board);
    state.ResumeTiming();
    r.boot();
    state.PauseTiming();
    const bool ready = r.device().status.testFlags(FrStatus::archiveReady);
    r.halt();
    board.reset();
    dir.reset();
    state.ResumeTiming();
    if (!ready) {
      state.SkipWithError("the archive was not made");
      break;
    }
  }
}
BENCHMARK(BM_FirstStart)->Unit(benchmark::kMicrosecond);

// What a receipt's store writes, without making any of it: a record of 300
// bytes after the last, a redo record of 1900 bytes in the two slots in
// turn, a sync, and the six in-place writes (table and last slots, two
// counter records, the gross totals and the section sums), which the next
// store's sync takes along. With range(0) 0 the sync is left out: the
// writes alone.
void BM_BareWritesOfAStore(benchmark::State& state) {
  namespace af = archive_format;
  TempDir dir;
  board::EmulatedBoard board({dir.path(), true, "", "", board::kNoDiagnostics});
  const std::string path = board.sdMountPoint() + "V0XD24TX";
  auto file = board.openFile(path, board::OpenMode::kCreate);
  const Bytes record(300, 0x33), redo(1900, 0x44);
  const Bytes slot(64, 0x55), counters(406, 0x66), gross(238, 0x77), sections(640, 0x88);
  auto put = [&file](uint64_t offset, const Bytes& bytes) { file->writeAt(offset, bytes.data(), bytes.size()); };
  put(af::kSecondMagicOffset, Bytes(4, 1));
  const bool syncs = state.range(0) != 0;
  uint64_t end = af::kDataOffset;
  uint32_t n = 1;
  for (auto _ : state) {
    put(end, record);
    put(af::redoSlotOf(n), redo);
    if (syncs) file->sync();
    put(af::documentSlot(n), slot);
    put(af::kShiftCountersOffset, counters);
    put(af::kRegistrationCountersOffset, counters);
    put(af::kGrossTotalsOffset, gross);
    put(af::kSectionTotalsOffset, sections);
    put(af::kLastDocumentSlot, slot);
    end += record.size();
    n = n % af::kMaxDocuments + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareWritesOfAStore)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One sync of one small change: the unit every store pays once.
void BM_OneWriteAndSync(benchmark::State& state) {
  TempDir dir;
  board::EmulatedBoard board({dir.path(), true, "", "", board::kNoDiagnostics});
  auto file = board.openFile(board.sdMountPoint() + "F", board::OpenMode::kCreate);
  const uint8_t byte = 1;
  for (auto _ : state) {
    file->writeAt(0, &byte, 1);
    file->sync();
  }
}
BENCHMARK(BM_OneWriteAndSync)->Unit(benchmark::kMicrosecond);

}  // namespace
