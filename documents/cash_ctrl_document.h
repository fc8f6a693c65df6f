// CashCtrlDocument: cash put into the drawer (kind 5, a deposit) or taken
// out of it (kind 6, a withdrawal). It holds one amount, in kopecks.
//
// Close data (complete's payload): the amount, a signed 64-bit LE count of
// kopecks, exactly 8 bytes. It must be above 0 (else 40); a withdrawal may
// not exceed the cash in the drawer of the device status (else 40, so the
// stored amount is always what the drawer gives up); a deposit may not
// exceed 1 000 000 000.00 (else 41).
//
// Stored form: the common items, then 11031 amount (VLN of kopecks) and
// 11038 shiftNumber (2 bytes LE).
// Sign data: regCheck (4), shiftNumber (2), docNumber (4), dateTime (4),
// then the amount as text with two decimals ("150.00").
// Close answer: docNumber, fiscalSign, dateTime (4 bytes each), shiftNumber
// (2), then the cash in the drawer of the device status when the answer is
// made (signed 64-bit kopecks): 22 bytes, all LE.
//
// What the documents worker does once the archive has stored it: a deposit
// adds cashAmount() to the status cash, a withdrawal subtracts
// min(cash, cashAmount()); isCashIn() tells the two apart.
//
// Main thread only; see documents/base_document.h.
#pragma once

#include <cstdint>

#include "documents/base_work_document.h"
#include "encoding/decimal.h"

class CashCtrlDocument : public BaseWorkDocument {
 public:
  // Storage tag of the amount.
  static constexpr uint16_t kAmountTag = 11031;
  // The largest deposit, in kopecks (1 000 000 000.00).
  static constexpr int64_t kMaxDeposit = 100000000000;

  // cashIn true gives a deposit (kind 5), false a withdrawal (kind 6). A
  // null record gives the record's default value.
  CashCtrlDocument(Device& device, bool cashIn, const std::shared_ptr<const ModelData>& modelData = nullptr,
                   const std::shared_ptr<const RegData>& regData = nullptr, const Cashier& cashier = Cashier());

  bool isCashIn() const { return docKind() == DocumentKind::CashIn; }
  // Scale 100; 0.00 in a new document. An amount of another scale is
  // brought to 100.
  const Decimal& amount() const { return amount_; }
  void setAmount(const Decimal& amount) { amount_ = amount.rescaled(Decimal::kDefaultScale); }

  // The base checks and an amount above 0.
  bool isValid() const override;
  std::shared_ptr<BaseWorkDocument> clone() const override;
  // "Внесение" for a deposit, "Выплата" for a withdrawal.
  std::string title() const override;
  // The base head, then an empty line and "СМЕНА" with the shift number
  // (font 1, left).
  Bytes printHeader() const override;
  // "НАЛ." with the amount (font 0, left, double size), then the base foot
  // with the given cut.
  Bytes printFooter(bool cut) const override;
  std::shared_ptr<BaseWorkDocument> copyTo(const std::shared_ptr<BaseWorkDocument>& other) const override;

  // dateTime = now; then 37 with 11021 without a cashier name, 37 with
  // 11031 unless the payload is 8 bytes, 40 and 41 as above. Nothing but
  // dateTime changes on a failure; on success the amount is taken.
  int complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) override;
  Bytes closeAnswer() const override;
  // 11031 sets the amount; the rest goes to the base.
  void setStoredTag(const Tlv& item) override;
  Bytes toStorage() const override;
  Bytes signData() const override;

  // The amount in kopecks; 0 for an amount not above 0.
  uint64_t cashAmount() const override;

 private:
  Decimal amount_{Decimal::kDefaultScale, 0};
};
