/*
 * Gives the benchmarks a working register over an archive of a chosen size, and measures its file
 * operations and heap use. A plan is generated into a scratch directory once per run and then
 * shared, or copied for a benchmark that stores documents. BenchRegister starts a device on such a
 * directory through a chain of boards that count and record, and takes commands by number. The
 * replaced operator new and delete at the end serve the whole program, but count only between
 * countHeap and heapPeak.
 */
#include "benchmarks/bench_register.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <new>

#include "documents/receipt_operation.h"
#include "encoding/coding.h"
#include "storage/cashier_table.h"
#include "storage/sd_card.h"

namespace fs = std::filesystem;

namespace bench {
namespace {

// Leaves through std::exit, which destroys static objects, so the scratch directory is removed
// after a failure too.
[[noreturn]] void abortRun(const std::string& why) {
  std::fprintf(stderr, "frbench: %s\n", why.c_str());
  std::exit(1);
}

// The run's scratch directory, removed at exit.
class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/frbench.XXXXXX";
    // mkdtemp writes the real name over the X's in the string's own buffer, so the pattern is the
    // path only after this call.
    if (!::mkdtemp(pattern.data())) abortRun("cannot make a scratch directory");
    path_ = pattern;
  }
  ~Scratch() {
    // The overload with an error code is used so that a failed removal does not throw out of a
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Only forms a name. The one count serves all names, so a first archive and its copy become
  // archive1 and copy2.
  std::string next(const std::string& name) { return path_ + "/" + name + std::to_string(++count_); }

 private:
  std::string path_;
  int count_ = 0;
};

// Made at the first call, so a run that needs no archive leaves the disk alone.
Scratch& scratch() {
  static Scratch instance;
  return instance;
}

// Plans with equal keys share one archive, so a field that changes what is generated must be part
// of the key. openShiftOf(50) gives "53/50/open/" and its first time.
std::string keyOf(const ArchivePlan& plan) {
  return std::to_string(plan.documents) + "/" + std::to_string(plan.receiptsPerShift) + "/" +
         (plan.lastShiftOpen ? "open" : "closed") + "/" + std::to_string(plan.firstTime);
}

std::string archiveIn(const std::string& directory) { return directory + "/sd/" + kArchiveFileName; }

}  // namespace

ArchivePlan closedShifts(uint32_t documents) {
  ArchivePlan plan;
  plan.documents = documents;
  plan.receiptsPerShift = 100;
  return plan;
}

ArchivePlan openShiftOf(uint32_t receipts) {
  ArchivePlan plan;
  plan.documents = 1 + 2 + receipts;
  plan.receiptsPerShift = receipts;
  plan.lastShiftOpen = true;
  // The fiscalization a day before the shift opens; the shift's documents
  // 20 seconds apart end ten minutes ago.
  const time_t now = std::time(nullptr) / 60 * 60;
  // For 50 receipts this is 86400 + 53 * 20 + 600 = 88060 seconds before now. As now is cut to the
  // minute, equal calls within a minute get the same key and generate once.
  plan.firstTime = now - 86400 - static_cast<time_t>(plan.documents) * 20 - 600;
  return plan;
}

// The reference stays good for later calls, since a map does not move its elements. The map has no
// lock: call this from one thread. Callers that store documents take copyOf instead, or they would
// change the archive for the others.
const std::string& generated(const ArchivePlan& plan) {
  static std::map<std::string, std::string> made;
  const std::string key = keyOf(plan);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  const std::string directory = scratch().next("archive");
  board::EmulatedBoardOptions options;
  options.directory = directory;
  options.diagnostics = board::kNoDiagnostics;
  board::EmulatedBoard board(options);
  const GeneratedArchive archive = generateArchive(board, archiveIn(directory), board.identityMemoryPath(), plan);
  if (!archive.written) abortRun("cannot generate an archive of " + key + ": " + archive.error);
  return made.emplace(key, directory).first->second;
}

std::string copyOf(const ArchivePlan& plan) {
  const std::string& from = generated(plan);
  const std::string to = scratch().next("copy");
  std::error_code error;
  fs::create_directories(to + "/sd", error);
  fs::copy_file(from + "/eeprom", to + "/eeprom", error);
  // Skipped after an error, because a successful copy clears the error code and would hide the
  // first failure. A directory that could not be made shows up as a failed copy.
  if (!error) fs::copy_file(archiveIn(from), archiveIn(to), error);
  if (error) abortRun("cannot copy an archive: " + error.message());
  return to;
}

RecordingBoard::RecordingBoard(board::Board& target, std::string path)
    : ForwardingBoard(target), path_(std::move(path)), discard_(::open("/dev/null", O_WRONLY | O_CLOEXEC)) {}

RecordingBoard::~RecordingBoard() {
  if (discard_ >= 0) ::close(discard_);
}

// Each line still costs one write call, though its text goes nowhere; a failed write is ignored.
void RecordingBoard::diagnostic(const std::string& line) {
  const std::string whole = line + "\n";
  if (discard_ >= 0 && ::write(discard_, whole.data(), whole.size()) < 0) return;
}

std::unique_ptr<board::File> RecordingBoard::openFile(const std::string& path, board::OpenMode mode) {
  class RecordingFile : public board::ForwardingFile {
   public:
    // Keeps a reference to the board that opened it, so the file must be closed before that board
    // is destroyed.
    RecordingFile(std::unique_ptr<board::File> file, RecordingBoard& owner)
        : ForwardingFile(std::move(file)), owner_(owner) {}
    long writeAt(uint64_t offset, const uint8_t* buf, size_t n) override {
      // Noted before the write is made, with the size asked for, so a short or failed write is
      // listed in full.
      if (owner_.recording) owner_.operations.push_back({false, offset, n});
      return file().writeAt(offset, buf, n);
    }
    bool sync() override {
      if (owner_.recording) owner_.operations.push_back({true, 0, 0});
      return file().sync();
    }

   private:
    RecordingBoard& owner_;
  };
  std::unique_ptr<board::File> file = target().openFile(path, mode);
  // Paths are compared as text, so the archive must be opened under the very spelling given to the
  // constructor. Other files, and a null result, pass through unwrapped.
  if (!file || path != path_) return file;
  return std::make_unique<RecordingFile>(std::move(file), *this);
}

namespace {
board::EmulatedBoardOptions optionsFor(const std::string& directory) {
  board::EmulatedBoardOptions options;
  options.directory = directory;
  options.diagnostics = board::kNoDiagnostics;
  return options;
}
}  // namespace

// Each member is built on the one before it, so their order in the class matters. A file operation
// of the device passes the recorder, then the counter, then the emulated board.
BenchRegister::BenchRegister(const std::string& directory)
    : board_(optionsFor(directory)),
      counter_(board_),
      recorder_(counter_, archiveIn(directory)),
      device_(recorder_),
      worker_(device_, std::make_unique<PrinterPort>(device_, std::make_unique<NullPrinter>(), [](int) {})) {
  worker_.loadAtStartup();
  if (!worker_.archive() || !device_.status.testFlags(FrStatus::archiveReady)) {
    abortRun("the archive in " + directory + " does not start");
  }
}

// Returns the status alone, 0 for success; whatever else the answer holds is dropped.
int BenchRegister::command(uint32_t code, const Bytes& data) {
  CoreTransaction transaction;
  transaction.command = code;
  transaction.id = nextId_++;
  transaction.data = data;
  return worker_.dispatch(transaction).status;
}

Bytes BenchRegister::credentials(const Bytes& body) {
  // One byte, four of password, then the body: credentials({0}) is six bytes long.
  Bytes out = {20};
  putFixed32(&out, kDefaultServicePassword);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Does nothing when a shift is open, so it can be called before every receipt. Command 18 is sent
// only if 17 succeeded.
bool BenchRegister::openShift() {
  if (device_.status.testFlags(FrStatus::shiftOpen)) return true;
  return command(17, credentials()) == 0 && command(18) == 0;
}

std::vector<Bytes> tenPositions() {
  std::vector<Bytes> out;
  for (uint8_t i = 1; i <= 10; ++i) {
    out.push_back(Tlv::stlv(kPositionTag, {Tlv::text(kItemNameTag, "\x92\xAE\xA2\xA0\xE0 " + std::to_string(i)),
                                           Tlv::vln(kPriceTag, 1250u * i), Tlv::fvln(kQuantityTag, Decimal(1000, 1500)),
                                           Tlv::byte(kVatCodeTag, 1), Tlv::byte(kSectionNumberTag, i)})
                      .encode());
  }
  return out;
}

// Stops short of command 22, which the caller sends with closeData, so that the finish can be
// timed alone. The positions are encoded once, at the first call. On failure closeData is left as
// it was.
bool BenchRegister::beginReceipt(Bytes* closeData) {
  static const std::vector<Bytes> positions = tenPositions();
  if (command(21, credentials({0})) != 0) return false;
  for (const Bytes& position : positions) {
    if (command(7, position) != 0) return false;
  }
  // Paid in cash, exactly.
  *closeData = Bytes(16, 0);
  return true;
}

// --- The heap ---

namespace {
// Atomic because any thread may allocate, and set by constants because operator new can run before
// main.
std::atomic<bool> counting{false};
std::atomic<size_t> inUse{0};
std::atomic<size_t> peak{0};

// Each block carries in front, in a header that keeps the alignment
// operator new promises, its size when it was allocated while counting,
// else 0, so that what is counted is only what was allocated since.
constexpr size_t kHeader = alignof(std::max_align_t);

void* allocate(size_t n) {
  void* block = std::malloc(n + kHeader);
  if (!block) throw std::bad_alloc();
  const bool counted = counting.load(std::memory_order_relaxed);
  *static_cast<size_t*>(block) = counted ? n : 0;
  if (counted) {
    const size_t now = inUse.fetch_add(n, std::memory_order_relaxed) + n;
    size_t top = peak.load(std::memory_order_relaxed);
    // A failed exchange loads the current peak into top. With now at 500 and top at 300, another
    // thread's 600 ends the loop and stays.
    while (now > top && !peak.compare_exchange_weak(top, now, std::memory_order_relaxed)) {
    }
  }
  return static_cast<char*>(block) + kHeader;
}

void release(void* p) {
  if (!p) return;
  void* block = static_cast<char*>(p) - kHeader;
  const size_t n = *static_cast<size_t*>(block);
  // Looks at the header, not at whether counting is on: a block from before countHeap holds 0 and
  // takes nothing off.
  if (n != 0) inUse.fetch_sub(n, std::memory_order_relaxed);
  std::free(block);
}
}  // namespace

void countHeap() {
  // The counters are cleared before counting starts, so no block counted in this round is wiped
  // out again.
  inUse.store(0);
  peak.store(0);
  counting.store(true);
}
size_t heapPeak() {
  // The result is in bytes asked for, headers left out.
  counting.store(false);
  return peak.load();
}

}  // namespace bench

// All these forms must be replaced together, as a block begins kHeader bytes before the pointer
// handed out and the library's own delete would free the wrong address.
void* operator new(size_t n) { return bench::allocate(n); }
void* operator new[](size_t n) { return bench::allocate(n); }
void operator delete(void* p) noexcept { bench::release(p); }
void operator delete[](void* p) noexcept { bench::release(p); }
void operator delete(void* p, size_t) noexcept { bench::release(p); }
void operator delete[](void* p, size_t) noexcept { bench::release(p); }
