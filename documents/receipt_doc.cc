// ReceiptDoc: opening, positions from the host, completing, the answers and
// copies. The stored record and the counters are in receipt_storage.cc, the
// printed forms in receipt_print.cc.
#include "documents/receipt_doc.h"

#include <optional>

#include "device/device.h"
#include "encoding/coding.h"
#include "encoding/hex.h"

// The draft lives only for one addTag call. A position in it may point into the draft's own
// optionals, so it must not outlive the draft until commitRecords has moved those pointers to the
// receipt's maps.
struct ReceiptDoc::Draft {
  ReceiptOperation position;
  // Records the receipt had no copy of; the position points into them until
  // they are committed.
  std::optional<Section> section;
  std::optional<TaxRate> taxRate;
  std::optional<Discount> discount;
};

namespace {

// The item carries whole kopecks, which become the mantissa unchanged: 12345 is 123.45.
Decimal kopecksOf(const Tlv& item) {
  return Decimal(Decimal::kDefaultScale, static_cast<int64_t>(item.toVln()));
}

// Reads 8 bytes from offset with no bounds check, so the caller checks the payload size first.
// Eight 0xFF bytes come out as -1, which lets complete refuse negative payments.
int64_t signedAt(const Bytes& payload, size_t offset) {
  return static_cast<int64_t>(decodeFixed64(&payload[offset]));
}

// What sums[key] becomes with `amount` added, without changing it.
bool sumWith(const std::map<uint8_t, Decimal>& sums, uint8_t key, const Decimal& amount, Decimal* out) {
  auto found = sums.find(key);
  if (found == sums.end()) {
    *out = amount;
    return true;
  }
  return Decimal::sum(found->second, amount, out);
}

// The record kept under `key`, or null.
template <typename Record>
const Record* recordIn(const std::map<uint8_t, Record>& records, uint8_t key) {
  auto found = records.find(key);
  return found == records.end() ? nullptr : &found->second;
}

}  // namespace

ReceiptDoc::ReceiptDoc(Device& device, const std::shared_ptr<const ModelData>& modelData,
                       const std::shared_ptr<const RegData>& regData, const Cashier& cashier)
    : BaseWorkDocument(device, DocumentKind::Receipt, modelData, regData, cashier) {}

// The number stays 0 until open gets past its checks of the cashier's rights.
bool ReceiptDoc::isValid() const { return BaseWorkDocument::isValid() && receiptNumber_ != 0; }

std::shared_ptr<BaseWorkDocument> ReceiptDoc::clone() const { return copyTo(std::make_shared<ReceiptDoc>(device())); }

std::shared_ptr<BaseWorkDocument> ReceiptDoc::copyTo(const std::shared_ptr<BaseWorkDocument>& other) const {
  // A null target or a document of another kind is handed back untouched, with no error reported.
  if (!other || other->docKind() != docKind()) return other;
  BaseWorkDocument::copyTo(other);
  ReceiptDoc* copy = dynamic_cast<ReceiptDoc*>(other.get());
  if (!copy) return other;
  copy->operationType_ = operationType_;
  copy->receiptNumber_ = receiptNumber_;
  copy->total_ = total_;
  copy->cashSum_ = cashSum_;
  copy->electronicSum_ = electronicSum_;
  copy->sections_ = sections_;
  copy->taxRates_ = taxRates_;
  copy->discounts_ = discounts_;
  copy->taxTotals_ = taxTotals_;
  copy->sectionSums_ = sectionSums_;
  copy->storedSize_ = storedSize_;
  copy->positions_ = positions_;
  // The copied positions still point into this receipt's records; each is
  // moved to the copy's record of the same number.
  for (ReceiptOperation& position : copy->positions_) {
    // Without this the copy would read freed records once the source receipt is gone. The maps
    // were copied above, so the same number finds the copy's own record.
    if (position.section()) position.setSection(recordIn(copy->sections_, position.section()->number));
    // Tax rates are looked up by the position's VAT code, the key commitRecords stored them under.
    if (position.taxRate()) position.setTaxRate(recordIn(copy->taxRates_, position.vatCode()));
    if (position.discount()) position.setDiscount(recordIn(copy->discounts_, position.discount()->number));
  }
  return other;
}

int ReceiptDoc::open(const Bytes& payload) {
  if (payload.empty() || payload[0] > kMaxOperationType) return result::kBadOperation;
  operationType_ = payload[0];
  setShiftNumber(currentShiftNumber());
  // The first byte is the receipt's own, so the base gets only what follows it. The check for an
  // empty payload above keeps begin() + 1 valid.
  const int r = BaseWorkDocument::open(Bytes(payload.begin() + 1, payload.end()));
  // The qualified call counts the common items alone. The receipt's own items are left out because
  // they come out of the 8192 bytes kept back from kPositionSpace.
  if (r == result::kOk) storedSize_ = BaseWorkDocument::toStorage().size();

  const uint16_t rights = cashier().permissions;
  if ((operationType_ == kSale || operationType_ == kPurchase) && !(rights & kSaleRight)) {
    return result::kNoPermission;
  }
  if ((operationType_ == kSaleReturn || operationType_ == kPurchaseReturn) && !(rights & kReturnRight)) {
    return result::kNoPermission;
  }
  receiptNumber_ = static_cast<uint16_t>(device().status.receiptCount() + 1);
  return r;
}

// Works in two halves: everything that can be refused is computed into locals, then the receipt is
// changed in one run.
int ReceiptDoc::addTag(const Tlv& item, Bytes* printerBytes) {
  // An early refusal by the size the host sent, before any parsing. With 24000 bytes counted, a
  // length of 572 goes on (24575) and 573 is refused (24576).
  if (item.length() + storedSize_ + 3 >= kPositionSpace) return result::kDocumentTooLarge;
  if (item.tag() != kPositionTag) return result::kTagNotAccepted;

  Draft draft;
  const int built = buildPosition(item, &draft);
  if (built != result::kOk) return built;
  const ReceiptOperation& position = draft.position;

  // The record grows by the position as stored (with its sum and tax), not
  // as the host sent it.
  const Bytes stored = position.toStorage();
  const size_t grown = storedSize_ + stored.size();
  if (grown > kPositionSpace) return result::kDocumentTooLarge;

  const Decimal sum = position.sum();
  Decimal total, taxTotal, sectionSum;
  // All three sums are tried before any is stored, so an overflow in the last one leaves the first
  // two unchanged in the receipt.
  if (!Decimal::sum(total_, sum, &total) ||
      !sumWith(taxTotals_, position.vatCode(), position.vatAmount(), &taxTotal) ||
      !sumWith(sectionSums_, position.section()->number, sum, &sectionSum)) {
    return result::kSumsExceedLimits;
  }

  // Accepted: from here on nothing can fail.
  commitRecords(&draft);
  storedSize_ = grown;
  total_ = total;
  taxTotals_[position.vatCode()] = taxTotal;
  sectionSums_[position.section()->number] = sectionSum;
  // The pushed copy must be taken after commitRecords, which repoints draft.position, the object
  // this reference names. Taken earlier, it would keep pointers into the draft, which ends with
  // this call.
  positions_.push_back(position);
  appendBytes(&storedPositions_, stored);
  storedPositionCount_ = positions_.size();
  *printerBytes = position.printLines();
  return result::kOk;
}

// Items may come in any order, and a repeated tag replaces the earlier value. The first failing
// item ends the build, and the half-built position is dropped with the draft.
int ReceiptDoc::buildPosition(const Tlv& item, Draft* draft) {
  const TlvList items = item.toStlv();
  // 19 is the code of an empty body.
  if (items.empty()) return result::kBadCredentials;
  ReceiptOperation& position = draft->position;
  for (const Tlv& inner : items) {
    int r = result::kOk;
    switch (inner.tag()) {
      case kVatCodeTag: r = lookUpTaxRate(inner.toByte(), draft); break;
      case kItemNameTag: position.setName(inner.toText()); break;
      case kProductCodeTag: position.setProductCode(inner.toText()); break;
      case kExtraAttributeTag: position.setExtraAttribute(inner.toText()); break;
      case kMeasureUnitTag: position.setMeasureUnit(inner.toText()); break;
      case kQuantityTag: position.setQuantity(inner.toFvln()); break;
      case kPriceTag: position.setPrice(kopecksOf(inner)); break;
      case kDiscountAmountTag: position.setDiscountAmount(kopecksOf(inner)); break;
      case kSectionNumberTag: r = lookUpSection(inner.toByte(), draft); break;
      case kDiscountNumberTag: r = lookUpDiscount(inner.toByte(), draft); break;
      default:
        device().board.diagnostic("UNKNOWN TAG " + std::to_string(inner.tag()) + " " + toHex(inner.value()));
        r = result::kBadData;
    }
    if (r != result::kOk) return r;
  }
  // Validity is judged only here, since a position is incomplete until its last item has been
  // read.
  return position.isValid() ? result::kOk : result::kBadPosition;
}

int ReceiptDoc::lookUpTaxRate(uint8_t code, Draft* draft) {
  // Codes start at 1 while the registration entries start at 0, so code 1 reads entry 0. The check
  // also keeps code - 1 from going below 0.
  if (code < 1 || code > TaxRate::kTableSize) return result::kBadTaxRate;
  const TaxRate* rate = nullptr;
  auto cached = taxRates_.find(code);
  if (cached != taxRates_.end()) {
    rate = &cached->second;
  } else {
    RegEntry entry;
    if (!regData().entry(code - 1, &entry)) return result::kBadTaxRate;
    draft->taxRate = TaxRate::fromEntry(entry);
    rate = &*draft->taxRate;
  }
  // Covers a cached rate and a freshly read one alike.
  if (!rate->isValid()) return result::kBadTaxRate;
  draft->position.setTaxRate(rate);
  // The code must be set together with the rate, because commitRecords, the tax totals and copyTo
  // all use it as the key.
  draft->position.setVatCode(code);
  return result::kOk;
}

int ReceiptDoc::lookUpSection(uint8_t number, Draft* draft) {
  // The receipt's own copy comes before the device table, so positions of one section share one
  // record.
  auto cached = sections_.find(number);
  if (cached != sections_.end()) {
    draft->position.setSection(&cached->second);
    return result::kOk;
  }
  Section section;
  if (!device().tables.sections().getSection(number, &section)) return result::kSectionNotFound;
  draft->section = section;
  // The pointer leads into the draft's optional. A second lookup overwrites that same storage, so
  // the pointer then shows the later section.
  draft->position.setSection(&*draft->section);
  return result::kOk;
}

int ReceiptDoc::lookUpDiscount(uint8_t number, Draft* draft) {
  auto cached = discounts_.find(number);
  if (cached != discounts_.end()) {
    draft->position.setDiscount(&cached->second);
    return result::kOk;
  }
  Discount discount;
  if (!device().tables.discounts().getDiscount(number, &discount)) return result::kDiscountNotFound;
  draft->discount = discount;
  draft->position.setDiscount(&*draft->discount);
  return result::kOk;
}

void ReceiptDoc::commitRecords(Draft* draft) {
  ReceiptOperation& position = draft->position;
  // Only the records the accepted position uses are kept; one looked up for
  // an item that a later item of the same tag replaced is dropped.
  if (draft->section && position.section() == &*draft->section) {
    // A std::map does not move its entries when others are added, so the pointers of earlier
    // positions stay good. A vector here would break them.
    position.setSection(&(sections_[draft->section->number] = *draft->section));
  }
  if (draft->taxRate && position.taxRate() == &*draft->taxRate) {
    position.setTaxRate(&(taxRates_[position.vatCode()] = *draft->taxRate));
  }
  if (draft->discount && position.discount() == &*draft->discount) {
    position.setDiscount(&(discounts_[draft->discount->number] = *draft->discount));
  }
}

// Checks run in a fixed order and the first failure decides the code; missingTag is written only
// with kRequiredDataMissing.
int ReceiptDoc::complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) {
  (void)key;
  setDateTime(static_cast<uint32_t>(now));
  if (cashier().name.empty()) {
    *missingTag = kCashierNameTag;
    return result::kRequiredDataMissing;
  }
  if (payload.size() < 8) {
    *missingTag = kCashSumTag;
    return result::kRequiredDataMissing;
  }
  if (payload.size() != 16) {
    *missingTag = kElectronicSumTag;
    return result::kRequiredDataMissing;
  }
  if (positions_.empty()) {
    *missingTag = kPositionTag;
    return result::kRequiredDataMissing;
  }
  // A receipt not yet opened holds type 15, which is above the maximum of 14 and stops here.
  if (operationType_ > kMaxOperationType) return result::kBadOperation;

  // Negative money is never taken, as with the cash documents.
  const int64_t cash = signedAt(payload, 0);
  const int64_t electronic = signedAt(payload, 8);
  if (cash < 0 || electronic < 0) return result::kBadAmount;
  cashSum_ = Decimal(Decimal::kDefaultScale, cash);
  electronicSum_ = Decimal(Decimal::kDefaultScale, electronic);
  const uint64_t drawer = device().status.cash();

  Decimal paid;
  if (!Decimal::sum(cashSum_, electronicSum_, &paid)) return result::kSumsExceedLimits;
  // Both payments at zero mean exact cash, so the checks below see the total as paid and no change
  // arises.
  if (paid == Decimal()) {
    cashSum_ = total_;
    paid = total_;
  }
  if (paid < total_) return result::kSumsDisagree;
  // With the electronic part capped at the total, any excess comes from cash, so the change can
  // never exceed the cash handed over.
  if (electronicSum_ > total_) return result::kSumsExceedLimits;
  if (!isMoneyIn()) {
    if (paid > total_) return result::kSumsExceedLimits;
    // Only the cash part has to be in the drawer; the electronic part is not compared with it.
    if (drawer < static_cast<uint64_t>(cashSum_.mantissa())) return result::kBadAmount;
  } else if (total_.mantissa() > kMaxMoneyInTotal) {
    return result::kSumsExceedLimits;
  }

  change_ = Decimal();
  if (isMoneyIn() && paid > total_) {
    // For a total of 150.00 with 50.00 electronic and 200.00 cash, 250.00 is paid, the change is
    // 100.00 and the kept cash falls to 100.00.
    change_ = paid - total_;
    cashSum_ = cashSum_ - change_;
  }
  return result::kOk;
}

// The base part must come first: its 12 bytes and the 20 added here make up the 32 the host reads
// by position.
Bytes ReceiptDoc::closeAnswer() const {
  Bytes out = BaseWorkDocument::closeAnswer();
  putFixed16(&out, shiftNumber());
  putFixed16(&out, receiptNumber_);
  putFixed64(&out, static_cast<uint64_t>(total_.mantissa()));
  putFixed64(&out, static_cast<uint64_t>(change_.mantissa()));
  return out;
}

// Built without the base answer, and usable before completion, since it reads only the running
// total and the position count.
Bytes ReceiptDoc::stateAnswer() const {
  Bytes out{kindByte(docKind()), operationType_};
  putFixed16(&out, receiptNumber_);
  putFixed16(&out, static_cast<uint16_t>(positions_.size()));
  putFixed64(&out, static_cast<uint64_t>(total_.mantissa()));
  return out;
}
