// CycleOpenDocument: the shift open report (kind 7). It carries only the
// common fields; its shift number is one above the device's current shift.
//
// Stored form: the common items, then 11038 shiftNumber (2 bytes LE).
// Sign data: regCheck (4), shiftNumber (2), docNumber (4), dateTime (4).
// Close answer: docNumber, fiscalSign, dateTime (4 bytes each), shiftNumber
// (2): 14 bytes, all LE.
//
// Main thread only; see documents/base_document.h.
#pragma once

#include "documents/base_work_document.h"

class CycleOpenDocument : public BaseWorkDocument {
 public:
  // A null record gives the record's default value.
  explicit CycleOpenDocument(Device& device, const std::shared_ptr<const ModelData>& modelData = nullptr,
                             const std::shared_ptr<const RegData>& regData = nullptr,
                             const Cashier& cashier = Cashier());

  std::shared_ptr<BaseWorkDocument> clone() const override;
  // "Открытие смены".
  std::string title() const override;
  // The base head, then an empty line and "СМЕНА" with the shift number
  // (font 1, left).
  Bytes printHeader() const override;
  // The base open, then the shift number is the current one + 1.
  int open(const Bytes& payload) override;
  // dateTime = now, shift number = current + 1; 37 with 11021 without a
  // cashier name.
  int complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) override;
  Bytes closeAnswer() const override;
  Bytes toStorage() const override;
  Bytes signData() const override;
};
