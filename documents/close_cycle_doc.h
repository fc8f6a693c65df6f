// CloseCycleDoc: the shift close report, "Z-Отчет" (kind 2). It carries the
// common fields, the number of the shift it closes and, once stored, a copy
// of the shift's counters.
//
// Stored form: the common items, then 11038 shiftNumber (2 bytes LE), then
// 11194 the shift counters (the STLV of counters/counters_tlv.h) when the
// report holds them: the archive attaches them just before sealing, so a
// report that was never stored has none and ends with 11038.
// Sign data: regCheck (4), docNumber (4), shiftNumber (2), dateTime (4).
// Close answer: docNumber, fiscalSign, dateTime (4 bytes each), shiftNumber
// (2): 14 bytes, all LE.
//
// Printed: printHeader when opened; once stored printTotals (the shift
// totals, of BaseWorkDocument) and then printFooter with cut.
//
// Main thread only; see documents/base_document.h.
#pragma once

#include "documents/base_work_document.h"

class CloseCycleDoc : public BaseWorkDocument {
 public:
  // A null record gives the record's default value.
  explicit CloseCycleDoc(Device& device, const std::shared_ptr<const ModelData>& modelData = nullptr,
                         const std::shared_ptr<const RegData>& regData = nullptr, const Cashier& cashier = Cashier());

  std::shared_ptr<BaseWorkDocument> clone() const override;
  // "Z-Отчет".
  std::string title() const override;
  // The base head, then an empty line and "СМЕНА" with the shift number
  // (font 1, left).
  Bytes printHeader() const override;
  // dateTime = now, shift number = the current one; 37 with 11021 without a
  // cashier name.
  int complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) override;
  Bytes closeAnswer() const override;
  Bytes toStorage() const override;
  Bytes signData() const override;
};
