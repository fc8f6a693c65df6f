// Fuzz target: the receipt position builder (ReceiptDoc::addTag) from the
// host's 11059 items with their nested items, against the fixed tables of
// the fuzz register (fuzz/fuzz_register.h).
//
// Input: byte 0 the receipt's operation type (modulo 15), then positions,
// each a 16-bit little-endian length and that many bytes: the value of one
// 11059 item.
//
// Checked for every position: a refused one leaves the receipt exactly as it
// was; an accepted one is valid, is the receipt's last position, adds its
// sum to the total, prints, and its stored item reads back (setStorageTag)
// to the same texts, price, quantity, codes and sum; the receipt's record
// always fits the archive's limit.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "documents/receipt_doc.h"
#include "documents/receipt_operation.h"
#include "encoding/coding.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_register.h"

namespace {

// Everything the receipt would store or answer.
Bytes snapshot(const ReceiptDoc& receipt) {
  Bytes out = concat({receipt.toStorage(), receipt.additionalStoredItems(), receipt.stateAnswer()});
  putFixed64(&out, receipt.storedSize());
  for (const auto& entry : receipt.discounts()) out.push_back(entry.first);
  for (const auto& entry : receipt.taxRates()) out.push_back(entry.first);
  for (const auto& [number, sum] : receipt.sectionSums()) {
    out.push_back(number);
    putFixed64(&out, static_cast<uint64_t>(sum.mantissa()));
  }
  return out;
}

void checkReadBack(const ReceiptDoc& receipt, const ReceiptOperation& position, board::Board& board) {
  ReceiptOperation back;
  uint8_t section = 0, vatCode = 0;
  back.setStorageTag(position.storedItem(), &section, &vatCode, board);
  FUZZ_CHECK(back.name() == position.name() && back.productCode() == position.productCode() &&
                 back.extraAttribute() == position.extraAttribute() && back.measureUnit() == position.measureUnit(),
             "a stored position keeps its texts");
  FUZZ_CHECK(back.price().scale() == position.price().scale() && back.price().mantissa() == position.price().mantissa(),
             "a stored position keeps its price");
  FUZZ_CHECK(back.quantity().scale() == position.quantity().scale() &&
                 back.quantity().mantissa() == position.quantity().mantissa(),
             "a stored position keeps its quantity");
  FUZZ_CHECK(section == position.section()->number && vatCode == position.vatCode(), "and its codes");
  const auto sectionRecord = receipt.sections().find(section);
  const auto rate = receipt.taxRates().find(vatCode);
  FUZZ_CHECK(sectionRecord != receipt.sections().end() && rate != receipt.taxRates().end(),
             "the receipt keeps the records of its positions");
  back.setSection(&sectionRecord->second);
  back.setTaxRate(&rate->second);
  const Decimal sum = back.sum(), sold = position.sum();
  FUZZ_CHECK(sum.scale() == sold.scale() && sum.mantissa() == sold.mantissa(), "a position read back has its sum");
  const Decimal tax = back.vatAmount(), soldTax = position.vatAmount();
  FUZZ_CHECK(tax.mantissa() == soldTax.mantissa(), "and its tax");
  FUZZ_CHECK(back.isValid(), "a position read back is valid");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  fuzzing::FuzzRegister& fuzzRegister = fuzzing::FuzzRegister::instance();
  auto document = fuzzRegister.newDocument(kindByte(DocumentKind::Receipt));
  auto* receipt = static_cast<ReceiptDoc*>(document.get());
  if (receipt->open(Bytes{static_cast<uint8_t>(input.byte() % 15)}) != 0) return 0;

  while (!input.empty()) {
    const Tlv item(kPositionTag, input.counted());
    const Bytes before = snapshot(*receipt);
    const size_t positions = receipt->positions().size();
    const Decimal total = receipt->total();
    Bytes printed;
    const int code = receipt->addTag(item, &printed);
    if (code != 0) {
      FUZZ_CHECK(snapshot(*receipt) == before, "a refused position leaves the receipt as it was");
      continue;
    }
    FUZZ_CHECK(receipt->positions().size() == positions + 1, "an accepted position is kept");
    const ReceiptOperation& position = receipt->positions().back();
    FUZZ_CHECK(position.isValid(), "an accepted position is valid");
    FUZZ_CHECK(!printed.empty(), "an accepted position prints");
    Decimal expected;
    FUZZ_CHECK(Decimal::sum(total, position.sum(), &expected) && expected == receipt->total(),
               "the total grows by the position's sum");
    FUZZ_CHECK(receipt->storedSize() <= ReceiptDoc::kPositionSpace, "the positions accepted fit their space");
    FUZZ_CHECK(receipt->toStorage().size() + receipt->additionalStoredItems().size() <= ReceiptDoc::kMaxRecordSize,
               "the record fits the archive");
    checkReadBack(*receipt, position, fuzzRegister.board());
  }
  return 0;
}
