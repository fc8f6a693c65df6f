// ReceiptOperation: one position of a receipt: what was sold (name, product
// code, measure unit), how much at what price, its department (Section), its
// tax rate and an optional discount, with the position's arithmetic, its
// stored item and its printed lines.
//
// Arithmetic, all exact up to the stated roundings:
//   cost          price x quantity, formed at the product of the two scales
//                 and rounded back to the price's scale (Decimal::product):
//                 12.50 x 1.500 = 18.75, 0.99 x 0.333 = 0.33;
//   discountValue what an applicable Discount gives for the cost (amountFor:
//                 an amount in kopecks, or a percentage of the cost rounded
//                 half to even), else the host-given discountAmount;
//   sum           cost - discountValue;
//   vatAmount     the tax rate's taxOf(sum); 0.00 without a tax rate; a
//                 position read back has the tax amount it was stored with.
// A figure that does not fit a 64-bit mantissa is not wrapped: figuresFit()
// is false, the figure reads 0.00 and the position is not valid.
//
// Stored item (tag 11059, an STLV), items in this order:
//   11163 productCode    (when not empty)   11079 price, kopecks (VLN)
//   12000 extraAttribute (when not empty)   11304 discountValue, kopecks
//   11030 name           (when not empty)         (VLN; when a Discount
//   12108 measureUnit    (when not empty)         applies or the host gave
//   11301 section number (byte, with one)         an amount above 0)
//   11199 vatCode        (byte)             11043 sum, kopecks (VLN)
//   11102 vatAmount, kopecks (VLN; with a   11023 quantity (FVLN)
//         tax rate that is not exempt)
// The host-given discount amount is stored like a table discount's value, so
// the stored sum always equals price x quantity - 11304 and a position read
// back has the sum it was sold with. Reading back (setStorageTag) takes the
// texts, quantity, price and discount amount and hands out the section
// number and tax code; the sum is recomputed (the stored 11043 is what they
// give), while the stored tax amount 11102 is kept as the position's tax,
// so that a copy prints the tax the receipt was sold and counted with.
//
// The three record pointers are non-owning: they point into the caches of
// the receipt that holds the position (documents/receipt_doc.h), which
// outlive it. A position is a plain value otherwise; main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "base/bytes.h"
#include "board/board.h"
#include "encoding/decimal.h"
#include "encoding/tlv.h"
#include "storage/discount_table.h"
#include "storage/section_table.h"
#include "storage/tax_rate.h"

// Storage tags of a position.
constexpr uint16_t kPositionTag = 11059;
constexpr uint16_t kProductCodeTag = 11163;
constexpr uint16_t kExtraAttributeTag = 12000;
constexpr uint16_t kItemNameTag = 11030;
constexpr uint16_t kMeasureUnitTag = 12108;
constexpr uint16_t kQuantityTag = 11023;
constexpr uint16_t kPriceTag = 11079;
constexpr uint16_t kVatCodeTag = 11199;
constexpr uint16_t kVatAmountTag = 11102;
constexpr uint16_t kPositionSumTag = 11043;
constexpr uint16_t kDiscountNumberTag = 11303;
constexpr uint16_t kDiscountAmountTag = 11304;

class ReceiptOperation {
 public:
  // Texts are at most this long (in bytes) less one.
  static constexpr size_t kTextLimit = 128;
  static constexpr size_t kMeasureUnitLimit = 16;

  // Empty texts, price and quantity 0.00, vatCode 0, no records, no
  // discount amount.
  ReceiptOperation() = default;

  const std::string& productCode() const { return productCode_; }
  void setProductCode(const std::string& text) { productCode_ = text; }
  // Stored, never printed.
  const std::string& extraAttribute() const { return extraAttribute_; }
  void setExtraAttribute(const std::string& text) { extraAttribute_ = text; }
  const std::string& name() const { return name_; }
  void setName(const std::string& text) { name_ = text; }
  const std::string& measureUnit() const { return measureUnit_; }
  void setMeasureUnit(const std::string& text) { measureUnit_ = text; }
  const Decimal& price() const { return price_; }
  void setPrice(const Decimal& price) { price_ = price; }
  const Decimal& quantity() const { return quantity_; }
  void setQuantity(const Decimal& quantity) { quantity_ = quantity; }
  uint8_t vatCode() const { return vatCode_; }
  void setVatCode(uint8_t code) { vatCode_ = code; }
  const Section* section() const { return section_; }
  void setSection(const Section* section) { section_ = section; }
  const TaxRate* taxRate() const { return taxRate_; }
  void setTaxRate(const TaxRate* rate) { taxRate_ = rate; }
  const Discount* discount() const { return discount_; }
  void setDiscount(const Discount* discount) { discount_ = discount; }
  // The host-given discount, used when no Discount applies.
  const Decimal& discountAmount() const { return discountAmount_; }
  void setDiscountAmount(const Decimal& amount) { discountAmount_ = amount; }

  Decimal cost() const;
  Decimal discountValue() const;
  Decimal sum() const;
  Decimal vatAmount() const;
  // Whether cost, discount and sum each fit a 64-bit mantissa (the tax of a
  // sum that fits always does).
  bool figuresFit() const;
  // A Discount is present and valid (kind 0 or 1, value above 0).
  bool hasApplicableDiscount() const;

  // All of: the figures fit; price, discount amount and sum not negative; a
  // valid tax rate and vatCode 1 to 5; a section numbered 1 to 20; a name;
  // quantity above 0; productCode, extraAttribute and name below 128 bytes,
  // measureUnit below 16.
  bool isValid() const;

  // The stored item and its encoded bytes.
  Tlv storedItem() const;
  Bytes toStorage() const { return storedItem().encode(); }
  // Fills the position from a stored 11059 item; *sectionNumber and *vatCode
  // (both 0 first) give what the receipt resolves into its records. The
  // items the register writes are taken silently (the stored sum 11043 is
  // passed over, the tax amount 11102 becomes vatAmount); any other item is
  // reported on `board` as
  // "ReceiptOperation::setStorageTag UNKNOWN TAG <tag> <length> <hex>" and
  // skipped.
  void setStorageTag(const Tlv& item, uint8_t* sectionNumber, uint8_t* vatCode, board::Board& board);

  // The quantity as printed: its text without trailing zeros after the point
  // (1.000 -> 1, 1.500 -> 1.5), with a blank and the measure unit when asked
  // and there is one.
  std::string quantityText(bool withUnit) const;
  // Printer bytes of the position: one form of default attributes, without
  // cut: the section (and product code) line, the item line with price,
  // quantity and cost, the discount line when there is a discount, and the
  // tax line when there is a tax rate.
  Bytes printLines() const;

 private:
  struct Figures {
    Decimal cost;
    Decimal discount;
    Decimal sum;
    Decimal tax;
    bool fit = true;
  };
  Figures figures() const;

  std::string productCode_;
  std::string extraAttribute_;
  std::string name_;
  std::string measureUnit_;
  Decimal price_;
  Decimal quantity_;
  uint8_t vatCode_ = 0;
  const Section* section_ = nullptr;
  const TaxRate* taxRate_ = nullptr;
  const Discount* discount_ = nullptr;
  Decimal discountAmount_;
  // The tax amount of a position read back, when its item held one.
  bool hasStoredTax_ = false;
  Decimal storedTax_;
};
