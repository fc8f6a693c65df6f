// Fuzz target: the start-up of a register on whatever table files and
// identity memory it finds (fuzz/startup_image.h), without an SD card, and
// then what reads the records loaded: the start-up slip, the link-level
// answers (status, model, device, registration items), the configuration
// reads of every table record and the printer setting, the cashier checks,
// the sections and discounts, the registration's answers and printed blocks,
// and a receipt of a position for every section, discount and tax code,
// completed and sealed under the identity loaded.
//
// Checked: nothing reads or writes out of bounds; every answer has a defined
// status; a sealed receipt's sign verifies with the key loaded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/result_codes.h"
#include "board/memory_board.h"
#include "core/core_worker.h"
#include "device/device.h"
#include "documents/receipt_doc.h"
#include "documents/receipt_operation.h"
#include "encoding/coding.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_register.h"
#include "fuzz/startup_image.h"
#include "link/link_commands.h"
#include "storage/reg_print.h"
#include "tests/support/scripted_printer.h"

namespace {

Bytes credentials(uint8_t cashier, uint32_t password, const Bytes& body) {
  Bytes out{cashier};
  putFixed32(&out, password);
  appendBytes(&out, body);
  return out;
}

void checkAnswer(const CoreApiResult& answer) {
  FUZZ_CHECK(std::string(result::name(answer.status)) != "unknown", "an answer has a defined status");
}

void askLink(Device& device, uint32_t command, const Bytes& data) {
  CoreQueue queue;
  CoreTransaction transaction;
  transaction.command = command;
  transaction.id = 1;
  transaction.data = data;
  CoreApiResult result;
  FUZZ_CHECK(answerLinkCommand(device, queue, transaction, result), "a link command is answered");
  checkAnswer(result);
}

CoreApiResult ask(CoreWorker& worker, uint32_t command, const Bytes& data) {
  CoreTransaction transaction;
  transaction.command = command;
  transaction.id = 1;
  transaction.data = data;
  const CoreApiResult result = worker.dispatch(transaction);
  checkAnswer(result);
  return result;
}

void receiptOfEverything(Device& device) {
  Cashier cashier;
  device.tables.cashiers().readCashier(20, &cashier);
  ReceiptDoc receipt(device, device.identity.getModelData(), device.identity.getRegData(), cashier);
  if (receipt.open(Bytes{ReceiptDoc::kSale, 3, 'A', 'n', 'n'}) != 0) return;
  for (uint8_t n = 1; n <= 21; ++n) {
    TlvList items = {Tlv::text(kItemNameTag, "Item"),
                     Tlv::vln(kPriceTag, 1000u * n),
                     Tlv::fvln(kQuantityTag, Decimal(1000, 1500)),
                     Tlv::byte(kVatCodeTag, static_cast<uint8_t>(1 + n % 5)),
                     Tlv::byte(kSectionNumberTag, n),
                     Tlv::byte(kDiscountNumberTag, n)};
    Bytes printed;
    receipt.addTag(Tlv::stlv(kPositionTag, items), &printed);
  }
  uint16_t missing = 0;
  Bytes payment;
  putFixed64(&payment, static_cast<uint64_t>(receipt.total().mantissa()));
  putFixed64(&payment, 0);
  const Bytes key = device.identity.getDeviceId();
  if (receipt.complete(fuzzing::FuzzRegister::kNow, key, payment, &missing) != 0) return;
  DocDescriptor descriptor;
  Bytes form;
  if (seal(receipt, &descriptor, &form, 2, 1, key, 16777220)) {
    FUZZ_CHECK(receipt.verifySign(key, receipt.modelData().factoryNumber()), "a sealed receipt's sign verifies");
    receipt.printFooter(true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzzing::StartupImage image = fuzzing::StartupImage::read(data, size);
  fuzzing::QuietBoard board;
  board.memory.setSdCard(false, false, false, -1);
  for (size_t file = 0; file < fuzzing::StartupImage::kFiles; ++file) {
    if (image.files[file]) board.memory.setContents(fuzzing::StartupImage::pathOf(board, file), *image.files[file]);
  }
  Device device(board);
  auto printer =
      std::make_unique<PrinterPort>(device, std::make_unique<ScriptedPrinter>(std::deque<int>{}, 0), [](int) {});
  CoreWorker worker(device, std::move(printer));
  worker.init();

  for (uint32_t command : {16u, 49u, 50u, 51u}) askLink(device, command, {});
  for (uint16_t tag : {11037, 11018, 11048, 11187, 11009, 11012, 11041, 11040, 13105, 13106, 13107, 13108, 13109}) {
    Bytes tagBytes;
    putFixed16(&tagBytes, tag);
    askLink(device, 68, tagBytes);
  }

  Cashier service;
  device.tables.cashiers().readCashier(20, &service);
  for (uint8_t table = 1; table <= 3; ++table) {
    for (uint8_t number = 0; number <= 21; ++number) ask(worker, 1, credentials(20, service.password, {table, number}));
  }
  ask(worker, 3, {});
  ask(worker, 193, credentials(20, service.password, {1}));
  for (uint8_t number = 0; number <= 21; ++number) {
    Cashier cashier;
    if (device.tables.cashiers().readCashier(number, &cashier)) {
      Cashier verified;
      device.tables.cashiers().verifyCashier(number, cashier.password, &verified);
    }
    Section section;
    device.tables.sections().getSection(number, &section);
    Discount discount;
    if (device.tables.discounts().getDiscount(number, &discount)) {
      bool fits = true;
      amountFor(discount, Decimal(100, 123456), &fits);
      discountLabel(discount);
    }
  }

  const std::shared_ptr<const RegData> reg = device.identity.getRegData();
  reg->allTags();
  printRegHeader(*reg);
  printRegFooter(*reg, true);
  receiptOfEverything(device);
  return 0;
}
