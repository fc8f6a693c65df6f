// What the archive, report and start-up benchmarks share: archives of N
// documents made once per run by the archive generator, a register started
// on an emulated board over such an archive that prints to a printer which
// takes every byte and is always ready, the descriptor reads and the file
// writes it makes, and the heap the process holds.
//
// Everything lives under one scratch directory (under $TMPDIR, else /tmp),
// removed when the run ends. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_generator.h"
#include "archive/archive_storage.h"
#include "board/emulated_board.h"
#include "core/core_worker.h"
#include "device/device.h"
#include "link/printer_port.h"
#include "tests/support/descriptor_read_counter.h"

namespace bench {

// Closed shifts of 100 receipts, N documents in all, the last a day or more
// before now.
ArchivePlan closedShifts(uint32_t documents);
// The fiscalization, then one open shift of `receipts` receipts whose last
// document lies minutes before now.
ArchivePlan openShiftOf(uint32_t receipts);

// The emulated board's directory (eeprom, sd/V0XD24TX) of the plan's
// archive, generated at the first call for the plan. Aborts the run when
// it cannot be made.
const std::string& generated(const ArchivePlan& plan);
// A fresh directory holding a copy of the plan's archive, for benchmarks
// that store documents.
std::string copyOf(const ArchivePlan& plan);

// A printer line that takes every byte and answers every status request
// with "ready".
class NullPrinter : public PrinterLine {
 public:
  bool isOpen() override { return true; }
  bool open() override { return true; }
  int read(Bytes& out, size_t) override {
    out = {0x00};
    return 1;
  }
  int write(const Bytes& bytes) override { return static_cast<int>(bytes.size()); }
};

// One write or sync of the archive file.
struct FileOperation {
  bool sync = false;
  uint64_t offset = 0;
  size_t size = 0;
};

// A forwarding board that records the writes and syncs made to one file
// while recording is on. Its diagnostic lines are written, each with its
// own write as the register's are, to /dev/null, where they do not mix
// with the benchmarks' report.
class RecordingBoard : public board::ForwardingBoard {
 public:
  RecordingBoard(board::Board& target, std::string path);
  ~RecordingBoard() override;
  std::unique_ptr<board::File> openFile(const std::string& path, board::OpenMode mode) override;
  void diagnostic(const std::string& line) override;

  bool recording = false;
  std::vector<FileOperation> operations;

 private:
  std::string path_;
  int discard_;
};

// A register over the archive in `directory`, started as the core worker
// starts (up to the printer); its commands go through the core worker's
// dispatch.
class BenchRegister {
 public:
  explicit BenchRegister(const std::string& directory);

  Device& device() { return device_; }
  ArchiveStorage& archive() { return *worker_.archive(); }
  DescriptorReadCounter& descriptorReads() { return counter_; }
  RecordingBoard& files() { return recorder_; }

  // One command; the status of its answer.
  int command(uint32_t code, const Bytes& data = {});
  // The service cashier's credentials followed by `body`.
  static Bytes credentials(const Bytes& body = {});

  // Opens a shift (with a deposit) when none is open.
  bool openShift();
  // Begins a sale and adds ten positions; the close data to finish it.
  bool beginReceipt(Bytes* closeData);

 private:
  board::EmulatedBoard board_;
  DescriptorReadCounter counter_;
  RecordingBoard recorder_;
  Device device_;
  CoreWorker worker_;
  uint32_t nextId_ = 1;
};

// The ten positions of the benchmarks' receipt, as the host sends them.
std::vector<Bytes> tenPositions();

// The heap: countHeap starts counting the bytes allocated through operator
// new from then on and not yet deleted; heapPeak stops and gives the most
// they came to. Only one count at a time.
void countHeap();
size_t heapPeak();

}  // namespace bench
