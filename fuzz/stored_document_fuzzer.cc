// Fuzz target: a stored document read back (setStoredTag) from any record,
// and everything a document read back is used for: its copy and report
// prints, its answers, its sign check, the counter folds, and storing it
// again.
//
// Input: byte 0 the kind (1 + byte modulo 7); then the record after its
// kind byte, items back to back (tag, length, value) as the archive keeps
// them; the items are handed over in order up to the first torn one, as the
// archive hands them over.
//
// Checked: nothing that uses a document read back reads or writes out of
// bounds; the stored form of a document read back reads back to the same
// stored form, additional items and state (a copy of a copy is the copy)
// where its positions are valid ones.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "documents/fiscalization_document.h"
#include "documents/receipt_doc.h"
#include "encoding/coding.h"
#include "fuzz/document_use.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_register.h"

namespace {

void readBack(const Bytes& items, BaseWorkDocument* document) {
  for (size_t p = 0; p + Tlv::kHeaderSize <= items.size();) {
    const uint16_t tag = decodeFixed16(&items[p]);
    const size_t length = decodeFixed16(&items[p + 2]);
    if (p + Tlv::kHeaderSize + length > items.size()) break;
    const auto value = items.begin() + static_cast<long>(p + Tlv::kHeaderSize);
    document->setStoredTag(Tlv(tag, Bytes(value, value + static_cast<long>(length))));
    p += Tlv::kHeaderSize + length;
  }
  if (auto* fiscalization = dynamic_cast<FiscalizationDocument*>(document)) fiscalization->resealRegData();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  fuzzing::FuzzRegister& fuzzRegister = fuzzing::FuzzRegister::instance();
  const uint8_t kind = static_cast<uint8_t>(1 + input.byte() % 7);
  auto document = fuzzRegister.newDocument(kind);
  readBack(input.rest(), document.get());
  fuzzing::useStoredDocument(*document);

  // A receipt's positions are outside its record's check word, so a damaged
  // card can hand back any position; only valid ones, as the register
  // stores them, are promised to store again as they read.
  if (const auto* receipt = dynamic_cast<const ReceiptDoc*>(document.get())) {
    for (const ReceiptOperation& position : receipt->positions()) {
      if (!position.isValid()) return 0;
    }
  }
  const Bytes form = document->toStorage();
  const Bytes additional = document->additionalStoredItems();
  FUZZ_CHECK(!form.empty() && form[0] == kind, "a stored form begins with its kind");
  auto again = fuzzRegister.newDocument(kind);
  again->setDocNumber(document->docNumber());
  again->setRegDocNumber(document->regDocNumber());
  readBack(concat({Bytes(form.begin() + 1, form.end()), additional}), again.get());
  FUZZ_CHECK(again->toStorage() == form, "a copy of a copy stores the same record");
  FUZZ_CHECK(again->additionalStoredItems() == additional, "and the same additional items");
  FUZZ_CHECK(again->stateAnswer() == document->stateAnswer(), "and answers the same state");
  return 0;
}
