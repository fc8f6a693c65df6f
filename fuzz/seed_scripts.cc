/*
 * Builds valid host input from plain values: position item lists, document scripts made of encoded
 * steps, and a day's archive on a memory board. The receipt scripts draw their items from the same
 * position list that is handed out on its own, so a change to a position reaches both. Nothing is
 * checked here; whether a script opens, completes and seals shows only when a caller plays it.
 */
#include "fuzz/seed_scripts.h"

#include <string>

#include "documents/receipt_doc.h"
#include "documents/receipt_operation.h"
#include "encoding/coding.h"
#include "storage/section_table.h"
#include "storage/tax_rate.h"
#include "tests/support/document_day.h"

namespace fuzzing {

namespace {

Bytes kopecks(int64_t amount) {
  Bytes out;
  putFixed64(&out, static_cast<uint64_t>(amount));
  return out;
}

// Decimal takes the scale first and then the mantissa, so Decimal(1000, 2345) is a quantity of
// 2.345 and Decimal(1, 2) is 2.
TlvList goods(const std::string& name, uint64_t price, const Decimal& quantity, uint8_t vatCode, uint8_t section) {
  return {Tlv::text(kItemNameTag, name), Tlv::vln(kPriceTag, price), Tlv::fvln(kQuantityTag, quantity),
          Tlv::byte(kVatCodeTag, vatCode), Tlv::byte(kSectionNumberTag, section)};
}

TlvList with(TlvList items, std::initializer_list<Tlv> more) {
  items.insert(items.end(), more.begin(), more.end());
  return items;
}

// The closing data always goes into one last step marked as completing, after all items, so
// whoever plays the steps in order completes the document once.
DocumentScript script(DocumentKind kind, Bytes openData, const TlvList& items, Bytes closeData) {
  DocumentScript s;
  s.kind = kindByte(kind);
  s.openData = std::move(openData);
  for (const Tlv& item : items) s.steps.push_back({false, item.encode()});
  s.steps.push_back({true, std::move(closeData)});
  return s;
}

}  // namespace

// Callers pick entries by index and receipts take every second one, so append new positions at the
// end. The last has a quantity of 0.000001: at a price of 25000 that is 0.025, less than one unit
// of the price.
std::vector<TlvList> positionSeeds() {
  return {
      goods("Bread", 1250, Decimal(1, 2), 1, 1),
      goods("Tea", 10000, Decimal(1, 1), 2, 2),
      with(goods("Salt", 1999, Decimal(1000, 2345), 3, 3),
           {Tlv::text(kProductCodeTag, "4600000000001"), Tlv::text(kExtraAttributeTag, "lot 7"),
            Tlv::text(kMeasureUnitTag, "kg")}),
      with(goods("Milk", 9900, Decimal(1, 3), 5, 1), {Tlv::byte(kDiscountNumberTag, 1)}),
      with(goods("Cheese", 120000, Decimal(10, 15), 1, 4), {Tlv::byte(kDiscountNumberTag, 2)}),
      with(goods("Coffee", 50000, Decimal(1, 1), 2, 1), {Tlv::byte(kDiscountNumberTag, 3)}),
      with(goods("Sugar", 8000, Decimal(1, 1), 1, 1), {Tlv::byte(kDiscountNumberTag, 4)}),
      with(goods("Rice", 7000, Decimal(1, 2), 3, 2), {Tlv::vln(kDiscountAmountTag, 500)}),
      with(goods("Oil", 25000, Decimal(1000000, 1), 1, 20), {Tlv::byte(kDiscountNumberTag, 7)}),
  };
}

std::vector<DocumentScript> documentSeeds() {
  std::vector<DocumentScript> seeds;
  const TlvList registration = {Tlv::text(11048, "Shop Ltd"),
                                Tlv::text(11187, "Kiosk"),
                                Tlv::text(11009, "Street 1"),
                                TaxRate(1, 2000, "VAT 20%").toStorage(0),
                                TaxRate(2, 1000, "VAT 10%").toStorage(1),
                                TaxRate(0, 0, "NO VAT").toStorage(2),
                                Tlv::text(11021, "Petrova")};
  // The explicit length 12 keeps the two zero bytes that pad the ten digits. Without it the string
  // would end at the first zero and the sixteen characters after it would move up by two.
  seeds.push_back(script(DocumentKind::Fiscalization, {}, registration,
                         bytesOf(std::string("7701234567\0\0", 12) + "0000000001000001")));
  seeds.push_back(script(DocumentKind::CycleOpen, {}, {}, {}));
  // The name is preceded by its length, 7 here and 3 in the receipts below, which must be changed
  // together with the letters.
  seeds.push_back(script(DocumentKind::CycleClose, {7, 'S', 'i', 'd', 'o', 'r', 'o', 'v'}, {}, {}));
  seeds.push_back(script(DocumentKind::ArchiveClose, {}, {Tlv::text(11021, "Petrova")}, {}));
  seeds.push_back(script(DocumentKind::CashIn, {}, {}, kopecks(150000)));
  seeds.push_back(script(DocumentKind::CashOut, {}, {}, kopecks(2500)));
  const std::vector<TlvList> positions = positionSeeds();
  for (uint8_t type = 0; type < 4; ++type) {
    TlvList items;
    // Type 0 gets positions 0, 2, 4, 6 and 8, type 1 gets 1, 3, 5 and 7, and types 2 and 3 the
    // same without their first.
    for (size_t i = type; i < positions.size(); i += 2) items.push_back(Tlv::stlv(kPositionTag, positions[i]));
    // Only type 0 pays an amount: 1000000 against about 195188, its prices times quantities before
    // discounts.
    seeds.push_back(script(DocumentKind::Receipt, {type, 3, 'A', 'n', 'n'}, items,
                           concat({kopecks(type == 0 ? 1000000 : 0), kopecks(0)})));
  }
  return seeds;
}

void makeDayArchive(board::MemoryBoard& board) {
  // Must precede the day, since erasing later would wipe the identity the day leaves there.
  board.setContents(board.identityMemoryPath(), Bytes(board::kIdentityMemorySize, 0xFF));
  document_day::Register day(board);
  day.boot();
  for (document_day::Step step : document_day::aDay()) {
    auto document = day.make(step);
    // A step for which make returns no document is skipped.
    if (document) day.store(document.get());
  }
}

}  // namespace fuzzing
