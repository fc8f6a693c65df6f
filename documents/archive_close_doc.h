// ArchiveCloseDoc: the archive close report, "Отчет о закрытии архива"
// (kind 4). It carries the common fields, the shift number and, once
// stored, copies of the archive's final counters: the since-registration
// ShiftCounters and the GrossTotals, which the archive attaches just before
// sealing.
//
// Stored form: the common items, then 11038 shiftNumber (2 bytes LE), then
// 11158 the counters since the registration and 11157 the gross totals (the
// STLVs of counters/counters_tlv.h), each only when the report holds it.
// Sign data: regCheck (4), docNumber (4), dateTime (4).
// Close answer: the base one, docNumber, fiscalSign, dateTime (12 bytes).
//
// Printed: printHeader (the base head) when opened; once stored printTotals
// (of BaseWorkDocument: the totals since the registration, then the gross
// totals) and then printFooter with cut.
//
// Main thread only; see documents/base_document.h.
#pragma once

#include "documents/base_work_document.h"

class ArchiveCloseDoc : public BaseWorkDocument {
 public:
  // A null record gives the record's default value.
  explicit ArchiveCloseDoc(Device& device, const std::shared_ptr<const ModelData>& modelData = nullptr,
                           const std::shared_ptr<const RegData>& regData = nullptr, const Cashier& cashier = Cashier());

  std::shared_ptr<BaseWorkDocument> clone() const override;
  // "Отчет о закрытии архива".
  std::string title() const override;
  // dateTime = now, shift number = the current one; 37 with 11021 without a
  // cashier name.
  int complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) override;
  Bytes toStorage() const override;
  Bytes signData() const override;
};
