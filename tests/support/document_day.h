// Test helper: a register on a memory board that makes real documents of
// every kind the way the documents worker makes them (open, the host's
// items, complete), stores them through its archive, and brings the status
// up to date afterwards as the worker does; and a register's day of such
// documents. Used by the archive's crash tests, the archive check's tests
// and the store benchmark.
//
// The register keeps nothing of its own across a restart: boot() makes a
// new Device on the board, loads its tables and identity memory and starts
// the archive, as a new process does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_startup.h"
#include "archive/archive_storage.h"
#include "board/board.h"
#include "device/device.h"
#include "documents/create_document.h"
#include "documents/receipt_doc.h"
#include "documents/receipt_operation.h"
#include "encoding/coding.h"
#include "storage/identity_eeprom.h"
#include "storage/tax_rate.h"
#include "tests/support/identity_records.h"

namespace document_day {

// What a day is made of.
enum class Step {
  kFiscalization,
  kShiftOpening,
  kSale,
  kPurchase,
  kSaleReturn,
  kPurchaseReturn,
  kDeposit,
  kWithdrawal,
  kShiftClosing,
  kArchiveClose,
};

// Registration, two shifts with receipts of every operation type and cash
// both ways, a re-registration between them, and the archive's close.
inline std::vector<Step> aDay() {
  std::vector<Step> day = {Step::kFiscalization, Step::kShiftOpening, Step::kDeposit};
  for (int round = 0; round < 3; ++round) {
    for (Step s : {Step::kSale, Step::kSale, Step::kPurchase, Step::kSaleReturn, Step::kPurchaseReturn}) {
      day.push_back(s);
    }
  }
  for (Step s : {Step::kWithdrawal, Step::kSale, Step::kShiftClosing, Step::kFiscalization, Step::kShiftOpening,
                 Step::kSale, Step::kDeposit, Step::kSale, Step::kWithdrawal, Step::kPurchase, Step::kShiftClosing,
                 Step::kArchiveClose}) {
    day.push_back(s);
  }
  return day;
}

class Register {
 public:
  // The board must outlive the register and hold an identity memory (4096
  // bytes; an erased one gets its key at the first boot).
  explicit Register(board::Board& board) : board_(board) {}

  Device& device() { return *device_; }
  ArchiveStorage& archive() { return *archive_; }

  // A new process: the status reset, the tables and the identity memory
  // loaded, the card and the archive started. A memory without valid model
  // data gets the test model for its key, as the factory's command would
  // write it.
  void boot() {
    archive_.reset();
    device_ = std::make_unique<Device>(board_);
    device_->status.resetStatus();
    device_->tables.load();
    IdentityEeprom memory(board_);
    memory.loadIdentity(&device_->identity);
    if (!device_->identity.getModelData()->isValid()) {
      const ModelData model = validModelData("0000000042", device_->identity.getDeviceId());
      memory.writeModelData(model);
      device_->identity.setModelData(model);
    }
    loadArchiveAtStartup(*device_, &archive_);
  }

  // The process ends: its archive is destroyed, which stops it cleanly
  // (archive/archive_storage.h) unless the board has lost its power by
  // then. boot() ends the one before it so too.
  void halt() { archive_.reset(); }

  // A completed document of the step, not yet stored; null when it cannot
  // be made.
  std::shared_ptr<BaseWorkDocument> make(Step step) {
    switch (step) {
      case Step::kFiscalization: return fiscalization();
      case Step::kShiftOpening: return completed(kindByte(DocumentKind::CycleOpen), {});
      case Step::kSale: return receipt(ReceiptDoc::kSale, 20000, 0);
      case Step::kPurchase: return receipt(ReceiptDoc::kPurchase, 0, 12500);
      case Step::kSaleReturn: return receipt(ReceiptDoc::kSaleReturn, 12500, 0);
      case Step::kPurchaseReturn: return receipt(ReceiptDoc::kPurchaseReturn, 5000, 7500);
      case Step::kDeposit: return completed(kindByte(DocumentKind::CashIn), amount(100000));
      case Step::kWithdrawal: return completed(kindByte(DocumentKind::CashOut), amount(30000));
      case Step::kShiftClosing: return completed(kindByte(DocumentKind::CycleClose), {});
      case Step::kArchiveClose: return completed(kindByte(DocumentKind::ArchiveClose), {});
    }
    return nullptr;
  }

  // Stores the document; on 0 the status follows it as the documents
  // worker makes it follow.
  int store(BaseWorkDocument* document) {
    const int result = archive_->storeDocument(document);
    if (result == 0) afterStore(*document);
    return result;
  }

 private:
  static Bytes amount(int64_t kopecks) {
    Bytes out;
    putFixed64(&out, static_cast<uint64_t>(kopecks));
    return out;
  }

  std::shared_ptr<BaseWorkDocument> created(uint8_t kind) {
    Cashier cashier = document_test::testCashier();
    return createDocument(*device_, kind, device_->identity.getModelData(), device_->identity.getRegData(), cashier);
  }

  std::shared_ptr<BaseWorkDocument> finished(std::shared_ptr<BaseWorkDocument> document, const Bytes& payload) {
    uint16_t missing = 0;
    if (!document || document->complete(board_.now(), device_->identity.getDeviceId(), payload, &missing) != 0) {
      return nullptr;
    }
    return document;
  }

  std::shared_ptr<BaseWorkDocument> completed(uint8_t kind, const Bytes& payload) {
    auto document = created(kind);
    if (!document || document->open({}) != 0) return nullptr;
    return finished(document, payload);
  }

  // A new registration: its number counts the archive's registrations.
  std::shared_ptr<BaseWorkDocument> fiscalization() {
    auto document = created(kindByte(DocumentKind::Fiscalization));
    if (!document || document->open({}) != 0) return nullptr;
    for (const Tlv& item : {Tlv::text(11048, "Shop Ltd"), Tlv::text(11187, "Kiosk"), Tlv::text(11009, "Street 1"),
                            TaxRate(1, 2000, "VAT 20%").toStorage(0)}) {
      if (document->addTag(item, nullptr) != 0) return nullptr;
    }
    document->setArchiveNumber(archive_->readArchiveNumber());
    const int registration = archive_->readRegistrationCount() + 1;
    const std::string regNumber = "00000000010000" + std::string(1, static_cast<char>('0' + registration / 10)) +
                                  std::string(1, static_cast<char>('0' + registration % 10));
    return finished(document, bytesOf(std::string("7701234567\0\0", 12) + regNumber));
  }

  // Bread 12.50 x 2 in section 1 and tea 100.00 in section 2: 125.00.
  std::shared_ptr<BaseWorkDocument> receipt(uint8_t type, int64_t cash, int64_t electronic) {
    auto document = created(kindByte(DocumentKind::Receipt));
    if (!document || document->open(Bytes{type}) != 0) return nullptr;
    for (const Tlv& position :
         {Tlv::stlv(kPositionTag, {Tlv::text(kItemNameTag, "Bread"), Tlv::vln(kPriceTag, 1250),
                                   Tlv::fvln(kQuantityTag, Decimal(1, 2)), Tlv::byte(kVatCodeTag, 1),
                                   Tlv::byte(kSectionNumberTag, 1)}),
          Tlv::stlv(kPositionTag, {Tlv::text(kItemNameTag, "Tea"), Tlv::vln(kPriceTag, 10000),
                                   Tlv::fvln(kQuantityTag, Decimal(1, 1)), Tlv::byte(kVatCodeTag, 1),
                                   Tlv::byte(kSectionNumberTag, 2)})}) {
      Bytes printed;
      if (document->addTag(position, &printed) != 0) return nullptr;
    }
    return finished(document, concat({amount(cash), amount(electronic)}));
  }

  void afterStore(const BaseWorkDocument& document) {
    FrStatus::Status& status = device_->status;
    switch (document.docKind()) {
      case DocumentKind::Fiscalization:
        status.setFlag(FrStatus::registered, true);
        status.setRegistrationCount(archive_->readRegistrationCount());
        break;
      case DocumentKind::CycleOpen:
        status.setFlag(FrStatus::shiftOpen, true);
        status.setReceiptCount(0);
        break;
      case DocumentKind::CycleClose:
        status.setFlag(FrStatus::shiftOpen, false);
        break;
      case DocumentKind::Receipt:
        status.setCash(applyDrawerCashChange(status.cash(), document.drawerCashChange()));
        status.setReceiptCount(static_cast<const ReceiptDoc&>(document).receiptNumber());
        break;
      case DocumentKind::CashIn:
        status.setCash(status.cash() + document.cashAmount());
        break;
      case DocumentKind::CashOut:
        status.setCash(status.cash() - std::min(status.cash(), document.cashAmount()));
        break;
      case DocumentKind::ArchiveClose:
        status.setFlag(FrStatus::archiveClosed, true);
        break;
    }
    status.setLastDocNumber(document.docNumber());
    status.setLastDocTime(document.dateTime());
    status.setShiftNumber(document.shiftNumber());
  }

  board::Board& board_;
  std::unique_ptr<Device> device_;
  std::unique_ptr<ArchiveStorage> archive_;
};

}  // namespace document_day
