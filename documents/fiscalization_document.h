// FiscalizationDocument: the fiscalization (registration or
// re-registration) report, "Отчет о фискализации/перерегистрации" (kind 1).
// Its registration copy (BaseDocument::regData) is the registration being
// made: the host fills it item by item and with the close data, complete
// stamps and checks it, and once the archive has stored the report it is
// the registration in force and the report's number the regDocNumber of
// every later document. createDocument gives a new report the default
// registration, whatever registration is in force.
//
// Host items (addTag): 11048 user name, 11187 place and 11009 address of
// settlement, each of 1 to 255 bytes (else 35); 13105 to 13109 a tax rate
// (the item form of storage/tax_rate.h, without total) for tax table entry
// tag - 13105 (35 when it does not parse); 11021 the cashier name; any
// other tag 34.
// Close data (complete's payload): exactly 28 bytes give the user INN (12)
// and the registration number (16); any other length keeps both.
//
// Stored form: the common items, then the registration items
// (RegData::allTags: 11037, 11018, 11048, 11187, 11009, 11041 and the item
// of every valid tax rate), then 11158 the counters since the previous
// registration when the report holds them (the archive attaches them to
// every report but the archive's first document).
// Sign data: regCheck (4), shiftNumber widened to 4 bytes, dateTime (4).
// Close answer: the base one (12 bytes).
//
// Printed: nothing when opened (printHeader is empty); once stored
// printFullHeader, printTotals (of BaseWorkDocument: the totals since the
// previous registration) and printFooter with cut.
//
// Main thread only; see documents/base_document.h.
#pragma once

#include "documents/base_work_document.h"

class FiscalizationDocument : public BaseWorkDocument {
 public:
  // The close data that carries the INN and the registration number.
  static constexpr size_t kRegistrationPayloadSize = RegData::kUserInnSize + RegData::kRegNumberSize;
  // The longest user name, place or address the host may give.
  static constexpr size_t kMaxHostText = 255;

  // A null record gives the record's default value.
  explicit FiscalizationDocument(Device& device, const std::shared_ptr<const ModelData>& modelData = nullptr,
                                 const std::shared_ptr<const RegData>& regData = nullptr,
                                 const Cashier& cashier = Cashier());

  std::shared_ptr<BaseWorkDocument> clone() const override;
  // "Отчет о фискализации/перерегистрации".
  std::string title() const override;
  // Empty: the head is printed once the report is stored (printFullHeader).
  Bytes printHeader() const override;
  // The base head: the registration header, the title and the cashier.
  Bytes printFullHeader() const;

  // The host items above; prints nothing.
  int addTag(const Tlv& item, Bytes* printerBytes) override;
  // Takes the INN and registration number of a 28-byte payload, stamps
  // dateTime with now, then gives 37 with the tag of the first missing
  // value: the cashier name (11021), a valid INN (11018), a valid
  // registration number (11037), the user name (11048), place (11187),
  // address (11009), a valid tax rate (13105). Then the registration's time
  // is now and its check word is set with the factory number of the model
  // record and the key; 36 when the registration is then not valid. On a
  // failure the registration copy may already hold the new INN, number and
  // time; the report stays open.
  int complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) override;
  // The sign of a registration being made: false (no sign) unless the model
  // record checks out with the key; a registration that is not valid first
  // gets its check word from the factory number and the key. The
  // registration's check word is not verified.
  bool sign(const Bytes& key, const std::string& factoryNumber) override;
  Bytes toStorage() const override;
  // The registration items go into the registration copy (11012 also sets
  // the registration's time; a tax rate item that does not parse is
  // skipped); the rest as in the base.
  void setStoredTag(const Tlv& item) override;
  Bytes signData() const override;

  // Sets the registration's check word again from the factory number of the
  // model record and the device identifier (a stored report does not keep
  // it), so that a report read back prints its registration lines. Returns
  // whether the registration is then valid.
  bool resealRegData();
};
