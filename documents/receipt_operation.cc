#include "documents/receipt_operation.h"

#include "encoding/hex.h"
#include "printing/print_form.h"
#include "printing/print_layout.h"

namespace {

// Code page 866 texts of the printed position.
const char kSectionLabel[] = "\x8E\x92\x84\x85\x8B\t";  // "ОТДЕЛ\t"
const char kProductCodeLabel[] = "\x8A\x8E\x84\t";      // "КОД\t"
const char kDiscountLabel[] = "\x91\x8A\x88\x84\x8A\x80\t";  // "СКИДКА\t"
// "C УЧЕТОМ СКИДКИ\t", beginning with a Latin C as the printed receipts do.
const char kDiscountedLabel[] = "C \x93\x97\x85\x92\x8E\x8C \x91\x8A\x88\x84\x8A\x88\t";

uint64_t kopecks(const Decimal& amount) {
  return static_cast<uint64_t>(amount.rescaled(Decimal::kDefaultScale).mantissa());
}

Decimal fromKopecks(const Tlv& item) {
  // A VLN amount is the two's complement of the mantissa; a negative one is
  // kept negative so that the validity checks see it.
  return Decimal(Decimal::kDefaultScale, static_cast<int64_t>(item.toVln()));
}

void replaceFirstTab(std::string* text) {
  const size_t tab = text->find('\t');
  if (tab != std::string::npos) (*text)[tab] = ' ';
}

// The width the pair rule measures against: the body lines' attributes.
size_t bodyLineWidth() {
  PrintAttributes attributes;
  attributes.setFont(1);
  attributes.setStyle(PrintAttributes::kStyleLeft);
  return attributes.lineWidth();
}

// Left and right on one line, their own TABs turned into blanks, when they
// fit together; otherwise as two lines of their own.
void addPair(PrintForm* form, std::string left, std::string right) {
  if (left.size() + right.size() < bodyLineWidth()) {
    replaceFirstTab(&left);
    replaceFirstTab(&right);
    form->addText(left + "\t" + right);
  } else {
    form->addText(left);
    form->addText(right);
  }
}

}  // namespace

ReceiptOperation::Figures ReceiptOperation::figures() const {
  Figures f;
  if (!Decimal::product(price_, quantity_, price_.scale(), &f.cost)) {
    f.fit = false;
    f.cost = Decimal();
  }
  if (hasApplicableDiscount()) {
    bool ok = true;
    f.discount = amountFor(*discount_, f.cost, &ok);
    f.fit = f.fit && ok;
  } else {
    f.discount = discountAmount_;
  }
  if (!Decimal::difference(f.cost, f.discount, &f.sum)) {
    f.fit = false;
    f.sum = Decimal();
  }
  // A rate is below 100 %: the tax of a sum that fits fits too.
  if (hasStoredTax_) {
    // What the receipt printed and counted, even where the rate's
    // arithmetic has been mended since.
    f.tax = storedTax_;
  } else if (taxRate_) {
    f.tax = taxRate_->taxOf(f.sum);
  }
  return f;
}

Decimal ReceiptOperation::cost() const { return figures().cost; }
Decimal ReceiptOperation::discountValue() const { return figures().discount; }
Decimal ReceiptOperation::sum() const { return figures().sum; }
Decimal ReceiptOperation::vatAmount() const { return figures().tax; }
bool ReceiptOperation::figuresFit() const { return figures().fit; }

bool ReceiptOperation::hasApplicableDiscount() const { return discount_ && discount_->isValid(); }

bool ReceiptOperation::isValid() const {
  const Figures f = figures();
  const Decimal zero;
  return f.fit && !(f.sum < zero) && !(price_ < zero) && !(discountAmount_ < zero) && taxRate_ &&
         taxRate_->isValid() && vatCode_ >= 1 && vatCode_ <= TaxRate::kTableSize && section_ &&
         isTableNumber(section_->number) && !name_.empty() && quantity_ > zero &&
         productCode_.size() < kTextLimit && extraAttribute_.size() < kTextLimit && name_.size() < kTextLimit &&
         measureUnit_.size() < kMeasureUnitLimit;
}

Tlv ReceiptOperation::storedItem() const {
  const Figures f = figures();
  TlvList items;
  if (!productCode_.empty()) items.push_back(Tlv::text(kProductCodeTag, productCode_));
  if (!extraAttribute_.empty()) items.push_back(Tlv::text(kExtraAttributeTag, extraAttribute_));
  if (!name_.empty()) items.push_back(Tlv::text(kItemNameTag, name_));
  if (!measureUnit_.empty()) items.push_back(Tlv::text(kMeasureUnitTag, measureUnit_));
  if (section_) items.push_back(Tlv::byte(kSectionNumberTag, section_->number));
  items.push_back(Tlv::byte(kVatCodeTag, vatCode_));
  if (taxRate_ && !taxRate_->isExempt()) items.push_back(Tlv::vln(kVatAmountTag, kopecks(f.tax)));
  items.push_back(Tlv::vln(kPriceTag, kopecks(price_)));
  // The host's own amount is stored too: without it the stored sum could not
  // be told from price and quantity, and a copy would print another sum.
  if (hasApplicableDiscount() || discountAmount_ > Decimal()) {
    items.push_back(Tlv::vln(kDiscountAmountTag, kopecks(f.discount)));
  }
  items.push_back(Tlv::vln(kPositionSumTag, kopecks(f.sum)));
  items.push_back(Tlv::fvln(kQuantityTag, quantity_));
  return Tlv::stlv(kPositionTag, items);
}

void ReceiptOperation::setStorageTag(const Tlv& item, uint8_t* sectionNumber, uint8_t* vatCode,
                                     board::Board& board) {
  *sectionNumber = 0;
  *vatCode = 0;
  for (const Tlv& inner : item.toStlv()) {
    switch (inner.tag()) {
      case kVatCodeTag:
        vatCode_ = inner.toByte();
        *vatCode = vatCode_;
        break;
      case kSectionNumberTag: *sectionNumber = inner.toByte(); break;
      case kItemNameTag: name_ = inner.toText(); break;
      case kProductCodeTag: productCode_ = inner.toText(); break;
      case kExtraAttributeTag: extraAttribute_ = inner.toText(); break;
      case kMeasureUnitTag: measureUnit_ = inner.toText(); break;
      case kQuantityTag: quantity_ = inner.toFvln(); break;
      case kPriceTag: price_ = fromKopecks(inner); break;
      case kDiscountAmountTag: discountAmount_ = fromKopecks(inner); break;
      case kVatAmountTag:
        storedTax_ = fromKopecks(inner);
        hasStoredTax_ = true;
        break;
      // The price, quantity and discount amount give it again.
      case kPositionSumTag: break;
      default:
        board.diagnostic("ReceiptOperation::setStorageTag UNKNOWN TAG " + std::to_string(inner.tag()) + " " +
                         std::to_string(inner.length()) + " " + toHex(inner.value()));
    }
  }
}

std::string ReceiptOperation::quantityText(bool withUnit) const {
  std::string text = quantity_.toString();
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (withUnit && !measureUnit_.empty()) text += " " + measureUnit_;
  return text;
}

Bytes ReceiptOperation::printLines() const {
  const Figures f = figures();
  PrintForm form;

  // Every text of the host (names, code, unit) is printed as printableText:
  // none can send the printer a command or break the layout.
  const std::string sectionName = section_ ? printableText(section_->name) : std::string();
  const std::string left =
      sectionName.empty() ? kSectionLabel + std::to_string(section_ ? section_->number : 0) : sectionName;
  addPair(&form, left, productCode_.empty() ? std::string() : kProductCodeLabel + printableText(productCode_));

  // The item line keeps its TAB: the price part stands at the right margin.
  const std::string name = printableText(name_);
  const std::string amounts =
      "\t" + price_.toString() + " x " + printableText(quantityText(true)) + " = " + f.cost.toString();
  if (name.size() + amounts.size() < bodyLineWidth()) {
    form.addText(name + amounts);
  } else {
    form.addText(name);
    form.addText(amounts);
  }

  if (hasApplicableDiscount()) {
    addPair(&form, printableText(discountLabel(*discount_)) + "\t" + f.discount.toString(),
            kDiscountedLabel + f.sum.toString());
  } else if (discountAmount_ > Decimal()) {
    addPair(&form, kDiscountLabel + f.discount.toString(), kDiscountedLabel + f.sum.toString());
  }

  if (taxRate_) {
    const std::string label = printableText(taxRate_->label());
    form.addText(taxRate_->isExempt() ? label : label + "\t" + f.tax.toString());
  }
  return form.render(false);
}
