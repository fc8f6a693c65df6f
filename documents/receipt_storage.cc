// ReceiptDoc: the stored record, reading it back, the fiscal sign's data and
// the counter folds.
#include "device/device.h"
#include "documents/receipt_doc.h"
#include "encoding/coding.h"

namespace {

uint64_t kopecks(const Decimal& amount) {
  return static_cast<uint64_t>(amount.rescaled(Decimal::kDefaultScale).mantissa());
}

Decimal kopecksOf(const Tlv& item) {
  return Decimal(Decimal::kDefaultScale, static_cast<int64_t>(item.toVln()));
}

// A new tax rate for a code a stored position names but the record lacks.
const TaxRate kUnknownTaxRate(0, 0, std::string());

}  // namespace

Bytes ReceiptDoc::toStorage() const {
  Bytes out = BaseWorkDocument::toStorage();
  Tlv::uint16(kReceiptNumberTag, receiptNumber_).encodeTo(&out);
  Tlv::vln(kReceiptTotalTag, kopecks(total_)).encodeTo(&out);
  if (cashSum_ > Decimal()) Tlv::vln(kCashSumTag, kopecks(cashSum_)).encodeTo(&out);
  if (electronicSum_ > Decimal()) Tlv::vln(kElectronicSumTag, kopecks(electronicSum_)).encodeTo(&out);
  Tlv::uint16(kShiftNumberTag, shiftNumber()).encodeTo(&out);
  Tlv::byte(kOperationTypeTag, operationType_).encodeTo(&out);
  return out;
}

Bytes ReceiptDoc::taxItems() const {
  Bytes out;
  for (const auto& [code, rate] : taxRates_) {
    if (code < 1 || code > TaxRate::kTableSize) continue;
    auto total = taxTotals_.find(code);
    const Decimal sum = total == taxTotals_.end() ? Decimal() : total->second;
    rate.toStorage(code - 1u, &sum).encodeTo(&out);
  }
  return out;
}

Bytes ReceiptDoc::sectionItems() const {
  Bytes out;
  for (const auto& entry : sections_) {
    if (isTableNumber(entry.first)) sectionToTlv(entry.second).encodeTo(&out);
  }
  return out;
}

Bytes ReceiptDoc::positionItems() const {
  // A position's stored item cannot change once it is added: the one made
  // for its size check is kept, so the store does not make them again.
  if (storedPositionCount_ == positions_.size()) return storedPositions_;
  Bytes out;
  for (const ReceiptOperation& position : positions_) appendBytes(&out, position.toStorage());
  return out;
}

Bytes ReceiptDoc::additionalStoredItems() const { return concat({taxItems(), sectionItems(), positionItems()}); }

Bytes ReceiptDoc::signData() const {
  // The sign is computed over the stored form as a new receipt has it, with
  // the sign's own item at 0: a sign over the previous sign could never be
  // verified, and would change each time the receipt was sealed again.
  Bytes form = toStorage();
  for (size_t p = 1; p + Tlv::kHeaderSize <= form.size();) {
    const uint16_t tag = decodeFixed16(&form[p]);
    const size_t length = decodeFixed16(&form[p + 2]);
    if (p + Tlv::kHeaderSize + length > form.size()) break;
    if (tag == kFiscalSignTag) {
      std::fill(form.begin() + static_cast<long>(p + Tlv::kHeaderSize),
                form.begin() + static_cast<long>(p + Tlv::kHeaderSize + length), 0);
      break;
    }
    p += Tlv::kHeaderSize + length;
  }
  appendBytes(&form, regCheckBytes());
  return form;
}

void ReceiptDoc::setStoredTag(const Tlv& item) {
  const uint16_t tag = item.tag();
  if (tag >= TaxRate::kFirstTag && tag < TaxRate::kFirstTag + TaxRate::kTableSize) {
    TaxRate rate;
    size_t index = 0;
    Decimal total;
    if (!TaxRate::fromStorage(item, &rate, &index, &total)) {
      BaseWorkDocument::setStoredTag(item);  // reported as unknown
      return;
    }
    const uint8_t code = static_cast<uint8_t>(index + 1);
    taxRates_[code] = rate;
    taxTotals_.emplace(code, total);
    return;
  }
  switch (tag) {
    case kPositionTag: {
      ReceiptOperation position;
      uint8_t sectionNumber = 0, vatCode = 0;
      position.setStorageTag(item, &sectionNumber, &vatCode, device().board);
      if (isTableNumber(sectionNumber)) {
        Section fresh;
        fresh.number = sectionNumber;
        position.setSection(&sections_.emplace(sectionNumber, fresh).first->second);
      }
      if (vatCode >= 1 && vatCode <= TaxRate::kTableSize) {
        position.setTaxRate(&taxRates_.emplace(vatCode, kUnknownTaxRate).first->second);
      }
      // The section sums are not stored; rebuilt from the positions, they
      // let a receipt read back fold into the section totals as it did when
      // it was stored, which is how a check of the archive recomputes them.
      if (isTableNumber(sectionNumber)) {
        const auto known = sectionSums_.find(sectionNumber);
        Decimal sum = position.sum();
        if (known == sectionSums_.end() || Decimal::sum(known->second, position.sum(), &sum)) {
          sectionSums_[sectionNumber] = sum;
        }
      }
      positions_.push_back(position);
      return;
    }
    case kSectionTag: {
      Section section;
      if (sectionFromTlv(item, &section)) {
        sections_[section.number] = section;
      } else {
        BaseWorkDocument::setStoredTag(item);
      }
      return;
    }
    case kReceiptTotalTag: total_ = kopecksOf(item); return;
    case kCashSumTag: cashSum_ = kopecksOf(item); return;
    case kElectronicSumTag: electronicSum_ = kopecksOf(item); return;
    case kReceiptNumberTag: receiptNumber_ = item.toUint16(); return;
    case kOperationTypeTag: operationType_ = item.toByte(); return;
    default: BaseWorkDocument::setStoredTag(item);
  }
}

ReceiptFigures ReceiptDoc::counterFigures() const {
  ReceiptFigures figures;
  figures.operationType = operationType_;
  figures.total = kopecks(total_);
  figures.cash = kopecks(cashSum_);
  figures.electronic = kopecks(electronicSum_);
  for (const auto& [code, sum] : taxTotals_) {
    if (code >= 1 && code <= kTaxSumCount) figures.taxTotals[code - 1] = kopecks(sum);
  }
  for (const auto& [number, sum] : sectionSums_) {
    if (isTableNumber(number)) figures.sectionSums[number - 1] = kopecks(sum);
  }
  return figures;
}

int64_t ReceiptDoc::drawerCashChange() const {
  const int64_t cash = cashSum_.rescaled(Decimal::kDefaultScale).mantissa();
  // complete never keeps a negative cash sum; a damaged record moves nothing.
  if (cash <= 0) return 0;
  return isMoneyIn() ? cash : -cash;
}

void ReceiptDoc::addToCounters(ShiftCounters* record) const {
  const uint64_t drawer = record->cash;
  addReceipt(counterFigures(), record);
  // The drawer follows the same rule as the status cash, whatever the
  // counters' own rule for the operation type.
  record->cash = applyDrawerCashChange(drawer, drawerCashChange());
}

void ReceiptDoc::addToArchiveTotals(GrossTotals* record) const { addReceipt(counterFigures(), record); }

void ReceiptDoc::addToSectionTotals(SectionTotals* totals) const { addReceipt(counterFigures(), totals); }
