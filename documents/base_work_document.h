// BaseWorkDocument: the document numbers, the host operations, the stored
// form and the fiscal sign that every concrete document shares.
//
// Stored form (toStorage): one kind byte, then encoded TLV items, beginning
// with the common items in this order:
//   11040 docNumber (4 bytes LE)      11012 dateTime (4 bytes LE)
//   12117 regDocNumber (4 bytes LE)   11077 fiscalSign (4 bytes LE)
//   11021 cashier name, at most its first 256 bytes
// and then the items of the concrete class. Reading back: a document of the
// stored kind is created empty and each stored item goes to setStoredTag in
// stored order.
//
// Fiscal sign: the CRC-32 of the key (the 16-byte device identifier), the
// factory number of the model record and signData(), stored only when the
// model record checks out with the key and the registration record with the
// factory number and the key.
//
// Calling order in normal work: open, printHeader, any addTag, complete,
// then (inside the archive's store) isStorable and seal, then
// printFooter(true) and closeAnswer. Concrete classes implement clone,
// title, complete and signData and replace what their kind needs.
//
// Main thread only; see documents/base_document.h for ownership.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "base/result_codes.h"
#include "documents/base_document.h"
#include "documents/doc_descriptor.h"
#include "encoding/tlv.h"
#include "counters/counters.h"

// Limit of the stored form of every kind but the receipt.
constexpr size_t kMaxStoredForm = 4096;

class BaseWorkDocument : public BaseDocument {
 public:
  uint32_t docNumber() const { return docNumber_; }
  void setDocNumber(uint32_t n) { docNumber_ = n; }
  // The docNumber of the fiscalization in force when the document was made
  // (a fiscalization's own number for a fiscalization).
  uint32_t regDocNumber() const { return regDocNumber_; }
  void setRegDocNumber(uint32_t n) { regDocNumber_ = n; }

  // BaseDocument::isValid and both document numbers not 0.
  bool isValid() const override;
  bool verifySign(const Bytes& key, const std::string& factoryNumber) const override;
  bool sign(const Bytes& key, const std::string& factoryNumber) override;
  // The registration footer (when valid, no cut); "ДАТА" with the local date
  // and time and "ФД" with the number, model name and factory number
  // (default attributes, no cut); "ФП" and the fiscal sign in at least ten
  // digits (font 0, centred, bold, double size), with the given cut.
  Bytes printFooter(bool cut) const override;
  std::shared_ptr<BaseWorkDocument> copyTo(const std::shared_ptr<BaseWorkDocument>& other) const override;

  // The kind is one of the seven and both identity records are valid.
  virtual bool isStorable() const;

  // Takes the current shift number; a payload whose first byte L is not 0
  // names the cashier with the L bytes that follow (39 when fewer follow).
  virtual int open(const Bytes& payload);
  // Accepts only 11021, the cashier name (34 for any other tag); prints
  // nothing.
  virtual int addTag(const Tlv& item, Bytes* printerBytes);
  // Stamps the time and the shift and checks the required data; on 37 the
  // missing storage tag is in *missingTag. The document stays open on any
  // failure.
  virtual int complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) = 0;
  // docNumber, fiscalSign, dateTime: 4 bytes LE each.
  virtual Bytes closeAnswer() const;
  // One byte: the kind.
  virtual Bytes stateAnswer() const;
  // Takes a common item (11012, 11021, 11038, 11040, 11077, 12117). Any
  // other tag is reported as the diagnostic line
  // "setStoredTag UNKNOWN TAG <tag> <length> <value in hex>" and skipped.
  virtual void setStoredTag(const Tlv& item);
  // A zeroed descriptor with kind, number, date and time, shift number,
  // fiscal sign, cashier number and regDocNumber filled in.
  DocDescriptor makeDescriptor() const;
  // The kind byte and the common items; classes append their own.
  virtual Bytes toStorage() const;
  // The largest stored form that seal accepts.
  virtual size_t maxStoredSize() const { return kMaxStoredForm; }
  // The document-specific bytes covered by the fiscal sign.
  virtual Bytes signData() const = 0;

  // --- What the archive asks of a document while it stores it ---
  // Kinds 1, 2 and 4 carry copies of counter records; the archive hands
  // them over just before sealing. The base ignores them.
  virtual void attachShiftCounters(const ShiftCounters&) {}
  virtual void attachRegistrationCounters(const ShiftCounters&) {}
  virtual void attachGrossTotals(const GrossTotals&) {}
  // Encoded items the archive writes after the stored form; they count
  // against the receipt limit but not against maxStoredSize, the data check
  // word or the sign (the receipt's tax, section and position items). The
  // base has none.
  virtual Bytes additionalStoredItems() const { return {}; }
  // Receipts fold themselves into the counters once stored (counters/counters.h
  // gives the rules); the base changes nothing.
  virtual void addToCounters(ShiftCounters*) const {}
  virtual void addToArchiveTotals(GrossTotals*) const {}
  virtual void addToSectionTotals(SectionTotals*) const {}
  // Cash deposits and withdrawals: the amount in kopecks; 0 for the rest.
  virtual uint64_t cashAmount() const { return 0; }
  // How the stored document changes the cash in the drawer, in kopecks:
  // above 0 it brings cash in, below 0 it takes cash out (never more than
  // the drawer holds; applyDrawerCashChange gives the rule). The status
  // cash and the counters' cash both follow it, so they agree after a
  // restart. A receipt gives +cashSum when it is money-in (sale, purchase
  // return) and -cashSum for every other operation type; the base 0.
  virtual int64_t drawerCashChange() const { return 0; }

 protected:
  using BaseDocument::BaseDocument;

  // The shape of complete that the classes repeat: dateTime = now, the given
  // shift number; an empty cashier name gives 37 with 11021.
  int completeCommon(time_t now, uint16_t shiftNumber, uint16_t* missingTag);
  // The registration check word, 4 bytes LE: the head of most signData.
  Bytes regCheckBytes() const;
  // The current shift number of the device's shift status.
  uint16_t currentShiftNumber() const;

 private:
  // Steps 1 and 2 of sign and verifySign: the identity checks, then the
  // CRC-32 that sign would store into *sign.
  bool computeSign(const Bytes& key, const std::string& factoryNumber, uint32_t* sign) const;

  uint32_t docNumber_ = 0;
  uint32_t regDocNumber_ = 0;
};

// The cash in the drawer after a drawerCashChange: grows by a positive
// change, shrinks by at most what it holds for a negative one.
inline uint64_t applyDrawerCashChange(uint64_t drawer, int64_t change) {
  if (change >= 0) return drawer + static_cast<uint64_t>(change);
  const uint64_t out = 0 - static_cast<uint64_t>(change);
  return drawer - (out < drawer ? out : drawer);
}

// Why seal refused a document.
enum class SealFailure {
  kNone,
  kNotValid,  // isValid false after signing (identity checks, numbers, data)
  kTooLarge,  // the stored form is longer than maxStoredSize
};

// Numbers, signs and serialises a document just before the archive writes
// it: sets docNumber and regDocNumber, signs with the key and the factory
// number of the document's model record, and, when the document is valid and
// its stored form is at most maxStoredSize bytes, gives the stored form and
// its descriptor: the fields of makeDescriptor, the form's length and CRC-16,
// the file offset where the form goes and the header CRC-16. False (and the
// reason in *failure) when the document cannot be sealed. The fiscalization
// preview seals a copy with an empty key and offset 0.
bool seal(BaseWorkDocument& document, DocDescriptor* descriptor, Bytes* storedForm, uint32_t docNumber,
          uint32_t regDocNumber, const Bytes& key, uint64_t fileOffset, SealFailure* failure = nullptr);
