// ReceiptDoc: the cash receipt (kind 3). The host opens it with an operation
// type, adds positions one at a time (each is printed at once) and completes
// it with the cash and electronic payments; the archive then seals and
// stores it and folds it into the counters.
//
// Operation types: 0 sale, 1 purchase, 2 sale return, 3 purchase return;
// 4 to 14 are accepted without a name; 15 marks a receipt not yet opened.
// Sales and purchase returns are money-in, every other type money-out.
//
// Open data: the operation type, then the base open data (a length byte and
// the cashier name). Types 0 and 1 need cashier right 0x01, types 2 and 3
// right 0x10; 42 for a missing type or one above 14, 16 without the right.
//
// Close data (complete's payload): 16 bytes, the cash and the electronic
// payment, each a signed 64-bit LE count of kopecks. Checks in order: 37
// with 11021 (no cashier name), 11031 (payload below 8 bytes), 11081
// (payload not 16 bytes), 11059 (no position); 42 (not opened); 40 (a
// payment below 0); a receipt paid with nothing is paid in cash; 47 (paid
// below the total); 48 (electronic above the total, payments that no
// mantissa holds, a money-out receipt paid above its total, or a money-in
// total above 1 000 000 000.00); 40 (a money-out receipt's cash above the
// cash in the drawer). A money-in receipt paid above its total gives change,
// which the kept cash does not include. A failure changes only dateTime and
// the payments.
//
// Stored record, four groups, of which only the first (toStorage) is covered
// by the data check word, the size limit of seal and the fiscal sign:
//   1. the kind byte and the common items, then 11042 receiptNumber (2 bytes
//      LE), 11020 total, 11031 cashSum (when above 0), 11081 electronicSum
//      (when above 0) (VLNs of kopecks), 11038 shiftNumber (2 bytes LE),
//      11054 operationType (byte);
//   2. taxItems: per cached tax rate in ascending code, its 13104 + code item
//      with the receipt's tax total for it (storage/tax_rate.h);
//   3. sectionItems: per cached section in ascending number, its 11300 item
//      (storage/section_table.h);
//   4. positionItems: the 11059 item of each position in order
//      (documents/receipt_operation.h).
// The sign covers group 1 with the 11077 item at 0, then regCheck, so a
// receipt that already holds a sign is signed and verified over the same
// bytes as a new one.
//
// Size limit of addTag: the stored record counted so far (the common items
// and each accepted position at its stored size) may not pass 24576 bytes,
// which leaves 8192 of the 32768-byte record for the receipt's own items,
// the tax and the section items: a receipt addTag accepted always fits the
// archive.
//
// Records: the positions point into the receipt's own copies of the
// sections, tax rates and discounts they use. A position is built into
// locals and committed to the list, the totals and these copies only when
// it is accepted, so a refused position leaves the receipt as it was.
//
// Answers: closeAnswer, 32 bytes LE: docNumber (4), fiscalSign (4),
// dateTime (4), shiftNumber (2), receiptNumber (2), total (8, signed
// kopecks), change (8, signed kopecks). stateAnswer, 14 bytes LE: kind (1),
// operationType (1), receiptNumber (2), number of positions (2), total (8).
//
// What the documents worker uses once the archive has stored it:
// drawerCashChange() for the status cash (applyDrawerCashChange), and
// receiptNumber() for the shift's receipt count.
//
// Main thread only; see documents/base_document.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "documents/base_work_document.h"
#include "documents/receipt_operation.h"
#include "encoding/decimal.h"
#include "storage/discount_table.h"
#include "storage/section_table.h"
#include "storage/tax_rate.h"

// Storage tags of the receipt's own items.
constexpr uint16_t kReceiptNumberTag = 11042;
constexpr uint16_t kReceiptTotalTag = 11020;
constexpr uint16_t kCashSumTag = 11031;
constexpr uint16_t kElectronicSumTag = 11081;
constexpr uint16_t kOperationTypeTag = 11054;

class ReceiptDoc : public BaseWorkDocument {
 public:
  static constexpr uint8_t kSale = 0;
  static constexpr uint8_t kPurchase = 1;
  static constexpr uint8_t kSaleReturn = 2;
  static constexpr uint8_t kPurchaseReturn = 3;
  static constexpr uint8_t kMaxOperationType = 14;
  static constexpr uint8_t kNotOpened = 15;
  // The stored record's limit, and what addTag leaves for positions.
  static constexpr size_t kMaxRecordSize = 32768;
  static constexpr size_t kPositionSpace = kMaxRecordSize - 8192;
  // The largest total of a money-in receipt, in kopecks.
  static constexpr int64_t kMaxMoneyInTotal = 100000000000;
  // Cashier rights of the operation types.
  static constexpr uint16_t kSaleRight = 0x01;
  static constexpr uint16_t kReturnRight = 0x10;

  // A receipt not yet opened: operation type 15, receipt number 0. A null
  // record gives the record's default value.
  explicit ReceiptDoc(Device& device, const std::shared_ptr<const ModelData>& modelData = nullptr,
                      const std::shared_ptr<const RegData>& regData = nullptr, const Cashier& cashier = Cashier());

  uint8_t operationType() const { return operationType_; }
  // Within the shift; 0 until opened.
  uint16_t receiptNumber() const { return receiptNumber_; }
  // All scale 100.
  const Decimal& total() const { return total_; }
  // The cash kept by the device: the change is already taken off.
  const Decimal& cashSum() const { return cashSum_; }
  void setCashSum(const Decimal& sum) { cashSum_ = sum; }
  const Decimal& electronicSum() const { return electronicSum_; }
  // The change of the last successful complete; 0.00 in a receipt read back.
  const Decimal& change() const { return change_; }
  const std::vector<ReceiptOperation>& positions() const { return positions_; }
  // Sales and purchase returns.
  bool isMoneyIn() const { return operationType_ == kSale || operationType_ == kPurchaseReturn; }
  // Bytes of the stored record counted against the addTag limit.
  size_t storedSize() const { return storedSize_; }

  // The receipt's copies of the records its positions use, by number (tax
  // rates by vatCode), and its sums per tax code and per section.
  const std::map<uint8_t, Section>& sections() const { return sections_; }
  const std::map<uint8_t, TaxRate>& taxRates() const { return taxRates_; }
  const std::map<uint8_t, Discount>& discounts() const { return discounts_; }
  const std::map<uint8_t, Decimal>& taxTotals() const { return taxTotals_; }
  const std::map<uint8_t, Decimal>& sectionSums() const { return sectionSums_; }

  // The base checks and a receipt number.
  bool isValid() const override;
  std::shared_ptr<BaseWorkDocument> clone() const override;
  // Copies the receipt's fields, positions, records and sums (not the
  // change); the copy's positions point into the copy's own records.
  std::shared_ptr<BaseWorkDocument> copyTo(const std::shared_ptr<BaseWorkDocument>& other) const override;

  int open(const Bytes& payload) override;
  // One position (11059) from the host; 7 receipt full, 34 not a position,
  // 19 empty, 22 unknown item, 43 section, 44 discount, 45 tax rate, 46
  // position not valid, 48 a total that no mantissa holds. On 0 the
  // position's printed lines are in *printerBytes.
  int addTag(const Tlv& item, Bytes* printerBytes) override;
  int complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) override;
  Bytes closeAnswer() const override;
  Bytes stateAnswer() const override;

  // Group 1 of the stored record.
  Bytes toStorage() const override;
  // Reads any item of the four groups; the rest goes to the base. Totals
  // are taken as stored, never recomputed.
  void setStoredTag(const Tlv& item) override;
  size_t maxStoredSize() const override { return kMaxRecordSize; }
  Bytes signData() const override;
  // Groups 2, 3 and 4, encoded back to back.
  Bytes additionalStoredItems() const override;
  Bytes taxItems() const;
  Bytes sectionItems() const;
  Bytes positionItems() const;

  // The counter folds (counters/counters.h): the drawer of both shift
  // records follows drawerCashChange; types 0 to 3 fill their slot and
  // their section block.
  void addToCounters(ShiftCounters* record) const override;
  void addToArchiveTotals(GrossTotals* record) const override;
  void addToSectionTotals(SectionTotals* totals) const override;
  // +cashSum for a money-in receipt, -cashSum for any other.
  int64_t drawerCashChange() const override;

  // Printing (documents/receipt_print.cc). The title and the type name by
  // operation type; empty for types 4 to 14.
  std::string title() const override;
  std::string typeName() const;
  // The base head, then "<type> ЧЕК <n>" and "СМЕНА <shift>" (font 1, left).
  Bytes printHeader() const override;
  // "ИТОГО" (font 0, left, double size); the cash handed over, the
  // electronic payment and the change (double size), each only when above
  // 0; the tax total per tax rate; a line feed; the base foot with the cut.
  Bytes printFooter(bool cut) const override;
  // The report lines of one receipt: "КАССИР" and "<type> ЧЕК <n> ФД <doc>";
  // "ИТОГО", "НАЛИЧНЫМИ", "БЕЗНАЛИЧНЫМИ" (even at 0.00) and the tax totals.
  Bytes printTapeHead() const;
  Bytes printTapeTotals() const;

 private:
  // A position being built, with the records it looked up that the receipt
  // has no copy of yet.
  struct Draft;
  int buildPosition(const Tlv& item, Draft* draft);
  int lookUpTaxRate(uint8_t code, Draft* draft);
  int lookUpSection(uint8_t number, Draft* draft);
  int lookUpDiscount(uint8_t number, Draft* draft);
  // The draft's records become the receipt's; the position points to them.
  void commitRecords(Draft* draft);
  ReceiptFigures counterFigures() const;
  // Lines of the tax totals, one per cached rate with a total.
  std::vector<std::string> taxTotalLines() const;

  uint8_t operationType_ = kNotOpened;
  uint16_t receiptNumber_ = 0;
  Decimal total_;
  Decimal cashSum_;
  Decimal electronicSum_;
  Decimal change_;
  std::vector<ReceiptOperation> positions_;
  std::map<uint8_t, Section> sections_;
  std::map<uint8_t, TaxRate> taxRates_;
  std::map<uint8_t, Discount> discounts_;
  std::map<uint8_t, Decimal> taxTotals_;
  std::map<uint8_t, Decimal> sectionSums_;
  size_t storedSize_ = 0;
  // The stored items of the positions addTag took, while they are all of
  // positions_ (a receipt read back or copied makes them anew).
  Bytes storedPositions_;
  size_t storedPositionCount_ = 0;
};
