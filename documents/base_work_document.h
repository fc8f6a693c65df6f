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
// factory number and the key (a fiscalization checks its registration its
// own way).
//
// Counter copies: a shift close report carries the shift's ShiftCounters
// (stored as 11194), a fiscalization and an archive close report the
// since-registration ShiftCounters (11158), an archive close report the
// GrossTotals (11157). The archive attaches them just before sealing and
// setStoredTag rebuilds them from the stored form; a document of another
// kind takes none. They are owned by the document and neither copyTo nor
// clone copies them.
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
#include <memory>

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
  // Takes a common item (11012, 11021, 11038, 11040, 11077, 12117), and the
  // counter items of the kind (11194, 11158, 11157), each into a new zeroed
  // copy. Any other tag is reported as the diagnostic line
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

  // --- The counter copies (see the top of this file) ---
  // Null when the document holds none.
  const ShiftCounters* shiftCounters() const { return shiftCounters_.get(); }
  const ShiftCounters* registrationCounters() const { return registrationCounters_.get(); }
  const GrossTotals* grossTotals() const { return grossTotals_.get(); }
  // The archive hands the copies over just before sealing (the fiscalization
  // preview too); each replaces the one held. A kind that does not carry the
  // record ignores it.
  virtual void attachShiftCounters(const ShiftCounters& record);
  virtual void attachRegistrationCounters(const ShiftCounters& record);
  virtual void attachGrossTotals(const GrossTotals& record);
  // The printed blocks of the copies held, rendered without cut, in this
  // order: the shift totals ("ИТОГИ СМЕНЫ"), the totals since the
  // registration ("ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ"), both with the tax labels
  // of the document's registration, then the gross totals. Empty when it
  // holds none. Printed after the document is stored, before the foot.
  Bytes printTotals() const;

  // --- What the archive asks of a document while it stores it ---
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
  // The CRC-32 of the key, the factory number and signData(): the fiscal
  // sign, whatever the identity records say. sign() stores it once the
  // checks of its kind pass.
  uint32_t signOf(const Bytes& key, const std::string& factoryNumber) const;

  // What the shift documents share: the base head followed by an empty line
  // and "СМЕНА" with the shift number (font 1, left, no cut); the encoded
  // 11038 item (2 bytes LE); the base close answer followed by the shift
  // number (2 bytes LE), 14 bytes.
  Bytes printHeaderWithShift() const;
  Bytes shiftNumberItem() const;
  Bytes closeAnswerWithShift() const;
  // The encoded items of the counter copies held, in the order 11194,
  // 11158, 11157: the tail of the stored forms that carry them.
  Bytes counterItems() const;

 private:
  // The checks of the base sign: the model record with the key, the
  // registration with the factory number and the key.
  bool identityChecksOut(const Bytes& key, const std::string& factoryNumber) const;
  // Whether this kind carries the counter record of a container tag.
  bool carriesCounters(uint16_t containerTag) const;
  // A stored counter item of this kind into a new zeroed copy; false for
  // any other item.
  bool takeCounterItem(const Tlv& item);

  uint32_t docNumber_ = 0;
  uint32_t regDocNumber_ = 0;
  std::unique_ptr<ShiftCounters> shiftCounters_;
  std::unique_ptr<ShiftCounters> registrationCounters_;
  std::unique_ptr<GrossTotals> grossTotals_;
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
  kNotSigned,  // sign refused (the identity records do not check out)
  kNotValid,   // isValid false after signing (numbers, records, data)
  kTooLarge,   // the stored form is longer than maxStoredSize
};

// Numbers, signs and serialises a document just before the archive writes
// it: sets docNumber and regDocNumber, clears the fiscal sign and signs with
// the key and the factory number of the document's model record (so a sign
// refused never leaves an earlier one in place), and, when the document is
// signed and valid and its stored form is at most maxStoredSize bytes, gives
// the stored form and its descriptor: the fields of makeDescriptor, the
// form's length and CRC-16, the file offset where the form goes and the
// header CRC-16. False (and the reason in *failure) when the document cannot
// be sealed. The fiscalization preview seals a copy with an empty key and
// offset 0.
bool seal(BaseWorkDocument& document, DocDescriptor* descriptor, Bytes* storedForm, uint32_t docNumber,
          uint32_t regDocNumber, const Bytes& key, uint64_t fileOffset, SealFailure* failure = nullptr);
