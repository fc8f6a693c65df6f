// The archive's costs as it grows: storing a receipt (against the bare
// writes and syncs it makes, and against one synced write), reading a
// stored document back, the two descriptor searches, and the start-up
// steps over an archive of N documents. The argument of each is N.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <memory>

#include "archive/archive_format.h"
#include "archive/descriptor_search.h"
#include "encoding/coding.h"
#include "benchmarks/bench_register.h"
#include "printing/print_attributes.h"
#include "storage/printer_settings.h"

namespace {

using bench::BenchRegister;

// Receipts stored one after another into a copy of the archive of N
// documents; only their finish is timed. A full archive is copied afresh
// and a full shift closed and a new one opened, both outside the timing.
class ReceiptStores {
 public:
  explicit ReceiptStores(uint32_t documents) : plan_(bench::closedShifts(documents)) { restart(); }

  BenchRegister& current() { return *register_; }
  const std::string& directory() const { return directory_; }

  // Everything before the finish; false when the register refuses it.
  bool prepare(Bytes* closeData) {
    if (register_->device().status.lastDocNumber() + 4 >= archive_format::kMaxDocuments) restart();
    if (register_->device().status.receiptCount() + 1 >= FrStatus::kReceiptLimit && !newShift()) return false;
    return register_->openShift() && register_->beginReceipt(closeData);
  }
  int finish(const Bytes& closeData) { return register_->command(22, closeData); }

 private:
  void restart() {
    register_.reset();
    directory_ = bench::copyOf(plan_);
    register_ = std::make_unique<BenchRegister>(directory_);
  }
  bool newShift() {
    Bytes amount;
    putFixed64(&amount, register_->device().status.cash());
    return register_->command(164, BenchRegister::credentials()) == 0 && register_->command(165, amount) == 0 &&
           register_->command(19, BenchRegister::credentials()) == 0 && register_->command(20) == 0;
  }

  ArchivePlan plan_;
  std::string directory_;
  std::unique_ptr<BenchRegister> register_;
};

void BM_StoreReceipt(benchmark::State& state) {
  ReceiptStores stores(static_cast<uint32_t>(state.range(0)));
  Bytes closeData;
  for (auto _ : state) {
    state.PauseTiming();
    if (!stores.prepare(&closeData)) {
      state.SkipWithError("a receipt cannot be begun");
      break;
    }
    state.ResumeTiming();
    if (stores.finish(closeData) != 0) {
      state.SkipWithError("a receipt is not stored");
      break;
    }
  }
}
BENCHMARK(BM_StoreReceipt)->Arg(1)->Arg(10000)->Arg(249000)->Unit(benchmark::kMicrosecond);

// The file operations of two receipts' stores after one another, as the
// register made them: a store's redo record takes the slot of the store
// before last, so two stores make every write a run of stores makes.
struct RecordedStores {
  std::string path;  // the archive file
  std::vector<bench::FileOperation> operations[2];
  size_t recordSize = 0;  // the first store's record, its first write
};

// From the receipt stores' register, or an error for the benchmark.
const char* recordTwoStores(ReceiptStores& stores, RecordedStores* out) {
  bench::RecordingBoard& files = stores.current().files();
  for (std::vector<bench::FileOperation>& operations : out->operations) {
    Bytes closeData;
    if (!stores.prepare(&closeData)) return "a receipt cannot be begun";
    files.operations.clear();
    files.recording = true;
    const int stored = stores.finish(closeData);
    files.recording = false;
    if (stored != 0) return "a receipt is not stored";
    operations = files.operations;
  }
  if (out->operations[0].empty() || out->operations[0].front().sync) return "a store begins with no write";
  out->recordSize = out->operations[0].front().size;
  out->path = stores.directory() + "/sd/V0XD24TX";
  return nullptr;
}

void countOperations(benchmark::State& state, const std::vector<bench::FileOperation>& operations) {
  size_t writes = 0, syncs = 0;
  for (const bench::FileOperation& op : operations) (op.sync ? syncs : writes) += 1;
  state.counters["writes"] = static_cast<double>(writes);
  state.counters["syncs"] = static_cast<double>(syncs);
}

// The writes and syncs of a run of receipts' stores, made bare on the same
// file, the two recorded stores in turn: what the store would cost if its
// own work were free.
void BM_RawStoreIo(benchmark::State& state) {
  ReceiptStores stores(static_cast<uint32_t>(state.range(0)));
  RecordedStores recorded;
  if (const char* error = recordTwoStores(stores, &recorded)) return state.SkipWithError(error);

  const int fd = ::open(recorded.path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return state.SkipWithError("cannot open the archive");
  const Bytes bytes(archive_format::kRedoAreaSize * 8, 0x5A);
  // Each record goes after the last one, as a store's does.
  const uint64_t firstRecord = recorded.operations[0].front().offset;
  uint64_t appended = 0;
  size_t turn = 0;
  for (auto _ : state) {
    const std::vector<bench::FileOperation>& operations = recorded.operations[turn];
    turn ^= 1;
    for (const bench::FileOperation& op : operations) {
      if (op.sync) {
        ::fsync(fd);
        continue;
      }
      const bool record = op.offset >= archive_format::kDataOffset;
      const uint64_t offset = record ? firstRecord + appended : op.offset;
      if (::pwrite(fd, bytes.data(), std::min(op.size, bytes.size()), static_cast<off_t>(offset)) < 0) {
        state.SkipWithError("a write failed");
        break;
      }
      if (record) appended += op.size;
    }
  }
  ::close(fd);
  countOperations(state, recorded.operations[0]);
}
BENCHMARK(BM_RawStoreIo)->Arg(1)->Arg(10000)->Arg(249000)->Unit(benchmark::kMicrosecond);

// One synced write of a receipt's record size after the last record of the
// same file: the floor of a durable store, beside which BM_RawStoreIo shows
// what the redo record and the in-place writes add to the one flush.
void BM_OneSync(benchmark::State& state) {
  ReceiptStores stores(static_cast<uint32_t>(state.range(0)));
  RecordedStores recorded;
  if (const char* error = recordTwoStores(stores, &recorded)) return state.SkipWithError(error);

  const int fd = ::open(recorded.path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return state.SkipWithError("cannot open the archive");
  const Bytes bytes(recorded.recordSize, 0x5A);
  uint64_t offset = recorded.operations[0].front().offset;
  for (auto _ : state) {
    if (::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) < 0 || ::fsync(fd) != 0) {
      state.SkipWithError("a write or sync failed");
      break;
    }
    offset += bytes.size();
  }
  ::close(fd);
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_OneSync)->Arg(1)->Arg(10000)->Arg(249000)->Unit(benchmark::kMicrosecond);

// Documents spread over the archive, of every kind in their share.
void BM_ReadDocument(benchmark::State& state) {
  const uint32_t documents = static_cast<uint32_t>(state.range(0));
  BenchRegister reg(bench::generated(bench::closedShifts(documents)));
  uint64_t i = 0;
  for (auto _ : state) {
    const uint32_t n = 1 + static_cast<uint32_t>(i++ * 7919 % documents);
    std::shared_ptr<BaseWorkDocument> document;
    if (reg.archive().readDocument(n, &document) != 0) {
      state.SkipWithError("a document cannot be read");
      break;
    }
    benchmark::DoNotOptimize(document);
  }
}
BENCHMARK(BM_ReadDocument)->Arg(1)->Arg(10000)->Arg(249000)->Unit(benchmark::kMicrosecond);

// The descriptors read per search, beside log2 of N.
void countDescriptors(benchmark::State& state, BenchRegister& reg, int searches) {
  state.counters["descriptors"] =
      benchmark::Counter(static_cast<double>(reg.descriptorReads().descriptorReads()) / searches);
  state.counters["log2_n"] = std::log2(static_cast<double>(state.range(0)));
}

void BM_FindByTime(benchmark::State& state) {
  BenchRegister reg(bench::generated(bench::closedShifts(static_cast<uint32_t>(state.range(0)))));
  FrStatus::Status& status = reg.device().status;
  const uint32_t last = status.lastDocNumber();
  DocDescriptor first;
  if (!reg.archive().readDescriptor(1, &first)) return state.SkipWithError("no first descriptor");
  const double span = static_cast<double>(status.lastDocTime() - first.dateTime());
  reg.descriptorReads().resetCount();
  int searches = 0;
  for (auto _ : state) {
    // Times spread evenly over the archive's life.
    const double where = std::fmod(0.6180339887 * ++searches, 1.0);
    const uint32_t t = first.dateTime() + static_cast<uint32_t>(span * where);
    uint32_t found = 0;
    if (findByTime(reg.archive(), 3, last, t, searches % 2 == 0, &found) != 0) {
      state.SkipWithError("the search failed");
      break;
    }
    benchmark::DoNotOptimize(found);
  }
  countDescriptors(state, reg, searches);
}
BENCHMARK(BM_FindByTime)->Arg(1000)->Arg(10000)->Arg(249000)->Unit(benchmark::kMicrosecond);

void BM_FindShiftClose(benchmark::State& state) {
  BenchRegister reg(bench::generated(bench::closedShifts(static_cast<uint32_t>(state.range(0)))));
  FrStatus::Status& status = reg.device().status;
  const uint32_t last = status.lastDocNumber();
  const uint32_t shifts = status.shiftNumber();
  reg.descriptorReads().resetCount();
  int searches = 0;
  for (auto _ : state) {
    const uint16_t shift = static_cast<uint16_t>(1 + static_cast<uint32_t>(searches++) * 7919 % shifts);
    uint32_t found = 0;
    if (findShiftClose(reg.archive(), 3, last, shift, &found) != 0) {
      state.SkipWithError("the search failed");
      break;
    }
    benchmark::DoNotOptimize(found);
  }
  countDescriptors(state, reg, searches);
}
BENCHMARK(BM_FindShiftClose)->Arg(1000)->Arg(10000)->Arg(249000)->Unit(benchmark::kMicrosecond);

// A new process's start-up steps before the printer: the status reset,
// the tables, the identity memory, the card, the archive's check, its
// opening and the status records from it, and the printer settings.
void BM_StartupLoad(benchmark::State& state) {
  const std::string& directory = bench::generated(bench::closedShifts(static_cast<uint32_t>(state.range(0))));
  board::EmulatedBoardOptions options;
  options.directory = directory;
  options.diagnostics = board::kNoDiagnostics;
  board::EmulatedBoard board(options);
  ScopedDefaultPaperWidth paper(kDefaultPaperWidthValue);
  for (auto _ : state) {
    Device device(board);
    CoreWorker worker(device, std::make_unique<PrinterPort>(device, std::make_unique<bench::NullPrinter>(),
                                                            [](int) {}));
    worker.loadAtStartup();
    setDefaultPaperWidth(loadPrinterSettings(board).paperWidth);
    if (!device.status.testFlags(FrStatus::archiveReady)) {
      state.SkipWithError("the archive does not start");
      break;
    }
  }
}
BENCHMARK(BM_StartupLoad)->Arg(1)->Arg(10000)->Arg(249000)->Unit(benchmark::kMicrosecond);

}  // namespace
