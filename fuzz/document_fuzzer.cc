// Fuzz target: every kind of document in progress, fed the host's open
// data, items (addTag) and close data (complete) as the documents worker
// feeds them; a document that completes is sealed and read back as the
// archive reads a stored document back (setStoredTag).
//
// Input (fuzz/document_script.h writes it): byte 0 the kind (1 + byte
// modulo 7); a 16-bit little-endian length and the open data (what follows
// the cashier credentials of the begin command); then steps, each an
// operation byte, a 16-bit length and that many bytes: an even operation
// byte gives one encoded item (a request that is not one whole item is
// refused by the worker and skipped here), an odd one the close data. The
// script ends with the first completion that succeeds.
//
// Checked once a document completes and is sealed: its record is within its
// kind's limit, its descriptor describes it, its fiscal sign verifies; read
// back into a new document of its kind, it stores the same record and the
// same additional items, answers the same state and its sign verifies; it
// prints.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "archive/archive_format.h"
#include "documents/fiscalization_document.h"
#include "documents/receipt_doc.h"
#include "documents/receipt_operation.h"
#include "encoding/crc.h"
#include "fuzz/document_script.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_register.h"

namespace {

// The counter copies the archive hands a report before it seals it.
void attachCounters(BaseWorkDocument* document) {
  ShiftCounters shift = freshShiftCounters(fuzzing::FuzzRegister::kShift);
  addCashDeposit(150000, &shift);
  shift.operations[0].receiptCount = 3;
  shift.operations[0].total = 36000;
  GrossTotals gross;
  gross.applyMarkers();
  addCashDeposit(150000, &gross);
  document->attachShiftCounters(shift);
  document->attachRegistrationCounters(shift);
  document->attachGrossTotals(gross);
}

// The items with every position's discount item of 0.00 left out. A table
// discount that gives nothing (on a cost of 0.00) is stored as 0.00, and a
// position read back has no table discount, only its amount, which a
// position of 0.00 does not store again.
Bytes withoutZeroDiscounts(const Bytes& items) {
  TlvList out;
  for (const Tlv& item : Tlv(1, items).toStlv()) {
    if (item.tag() != kPositionTag) {
      out.push_back(item);
      continue;
    }
    TlvList inner;
    for (const Tlv& part : item.toStlv()) {
      if (part.tag() != kDiscountAmountTag || part.toVln() != 0) inner.push_back(part);
    }
    out.push_back(Tlv::stlv(kPositionTag, inner));
  }
  return Tlv::stlv(1, out).value();
}

void checkSealed(const BaseWorkDocument& document, const DocDescriptor& descriptor, const Bytes& form) {
  fuzzing::FuzzRegister& fuzzRegister = fuzzing::FuzzRegister::instance();
  const Bytes additional = document.additionalStoredItems();
  const bool receipt = document.docKind() == DocumentKind::Receipt;
  FUZZ_CHECK(form.size() <= document.maxStoredSize(), "a sealed record is within its limit");
  FUZZ_CHECK(form.size() + additional.size() <=
                 (receipt ? archive_format::kMaxReceiptRecord : archive_format::kMaxStoredRecord),
             "a sealed record fits the archive");
  FUZZ_CHECK(!form.empty() && form[0] == kindByte(document.docKind()), "a record begins with its kind");
  FUZZ_CHECK(descriptor.docKind() == form[0] && descriptor.docNumber() == document.docNumber() &&
                 descriptor.length() == form.size() && descriptor.dataCrc() == crc16(form.data(), form.size()) &&
                 descriptor.headerCrc() == descriptor.computeHeaderCrc(),
             "the descriptor describes its record");
  const std::string factoryNumber = document.modelData().factoryNumber();
  FUZZ_CHECK(document.verifySign(fuzzRegister.key(), factoryNumber), "a sealed document's sign verifies");

  // Read back as the archive does: a new document of the kind, its numbers
  // from the descriptor, then every stored item in order.
  auto back = fuzzRegister.newDocument(form[0]);
  back->setDocNumber(descriptor.docNumber());
  back->setShiftNumber(descriptor.shiftNumber());
  back->setRegDocNumber(descriptor.regDocNumber());
  back->setDateTime(descriptor.dateTime());
  back->setFiscalSign(descriptor.fiscalSign());
  const Bytes record = concat({form, additional});
  for (const Tlv& item : Tlv(1, Bytes(record.begin() + 1, record.end())).toStlv()) back->setStoredTag(item);
  if (auto* fiscalization = dynamic_cast<FiscalizationDocument*>(back.get())) fiscalization->resealRegData();
  FUZZ_CHECK(back->toStorage() == form, "a document read back stores the same record");
  FUZZ_CHECK(withoutZeroDiscounts(back->additionalStoredItems()) == withoutZeroDiscounts(additional),
             "and the same additional items");
  FUZZ_CHECK(back->stateAnswer() == document.stateAnswer(), "and answers the same state");
  FUZZ_CHECK(back->verifySign(fuzzRegister.key(), factoryNumber), "a document read back has a sign that verifies");
  FUZZ_CHECK(!back->printFooter(true).empty(), "a document read back prints");
  back->printHeader();
  back->printTotals();
  document.printFooter(true);
  document.printTotals();
  document.closeAnswer();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::FuzzRegister& fuzzRegister = fuzzing::FuzzRegister::instance();
  fuzzing::DocumentScript script = fuzzing::DocumentScript::read(data, size);
  auto document = fuzzRegister.newDocument(script.kind);
  if (document->open(script.openData) != 0) return 0;
  document->printHeader();
  for (const fuzzing::DocumentScript::Step& step : script.steps) {
    if (!step.completes) {
      Tlv item;
      if (!item.decode(step.bytes)) continue;
      Bytes printed;
      document->addTag(item, &printed);
      continue;
    }
    uint16_t missingTag = 0;
    if (document->complete(fuzzing::FuzzRegister::kNow, fuzzRegister.key(), step.bytes, &missingTag) != 0) continue;
    document->setArchiveNumber(0x4A0C1234);
    attachCounters(document.get());
    const uint32_t number = 41;
    const uint32_t regDocNumber = document->docKind() == DocumentKind::Fiscalization ? number : 1;
    DocDescriptor descriptor;
    Bytes form;
    if (seal(*document, &descriptor, &form, number, regDocNumber, fuzzRegister.key(), archive_format::kDataOffset)) {
      checkSealed(*document, descriptor, form);
    }
    break;
  }
  return 0;
}
