// The register the fuzz targets and the seed generator work on: a device on
// a memory board, registered (valid model record, a registration with a tax
// rate of every mode, checked with the device key), with an open shift, cash
// in the drawer and tables of sections and discounts of every sort. Built
// once per process; a target makes its documents on it and leaves its state
// alone, so every run starts from the same register.
//
// Tax codes: 1 "VAT 20%" contained in the sum (mode 1), 2 "VAT 10%" charged
// on the sum (mode 2), 3 "NO VAT" (mode 0, rate 0), 4 erased, 5 "VAT 18%"
// contained. Sections: 1 "Grocery", 2 without a name, 3 a name of the
// longest length, the rest unnamed. Discounts: 1 20 % unnamed, 2 an amount
// of 500.00, 3 "Club" 10 %, 4 of kind -1, 5 of kind 0 with value 0, 6 the
// largest amount, 7 a percentage of 99.99 %.
//
// Diagnostics are counted, not kept, so millions of runs do not grow the
// process. One thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>

#include "board/memory_board.h"
#include "device/device.h"
#include "documents/base_work_document.h"
#include "storage/model_data.h"
#include "storage/reg_data.h"

namespace fuzzing {

// A memory board whose diagnostic lines are counted and dropped.
class QuietBoard : public board::ForwardingBoard {
 public:
  QuietBoard() : ForwardingBoard(memory) {}
  void diagnostic(const std::string&) override { ++diagnostics; }

  board::MemoryBoard memory;
  unsigned long diagnostics = 0;
};

class FuzzRegister {
 public:
  static constexpr time_t kNow = 1767225600;  // 2026-01-01 00:00:00 UTC
  static constexpr uint16_t kShift = 7;
  static constexpr uint16_t kReceiptsInShift = 3;
  static constexpr uint64_t kDrawerCash = 10000000;  // 100000.00

  // The one register of the process.
  static FuzzRegister& instance();

  QuietBoard& board() { return board_; }
  Device& device() { return device_; }
  const Bytes& key() const { return key_; }
  const std::shared_ptr<const ModelData>& model() const { return model_; }
  const std::shared_ptr<const RegData>& registration() const { return registration_; }
  const Cashier& cashier() const { return cashier_; }

  // A new document of the kind (1 to 7) under the register's identity and
  // cashier, not yet opened; null for another kind.
  std::shared_ptr<BaseWorkDocument> newDocument(uint8_t kind);

 private:
  FuzzRegister();

  QuietBoard board_;
  Device device_{board_};
  Bytes key_;
  std::shared_ptr<const ModelData> model_;
  std::shared_ptr<const RegData> registration_;
  Cashier cashier_;
};

}  // namespace fuzzing
