// ReceiptDoc: the printed head, totals and foot, and the short forms of the
// control tape. The positions print themselves (ReceiptOperation).
#include <string>

#include "documents/receipt_doc.h"
#include "printing/print_form.h"
#include "printing/print_layout.h"

namespace {

// Code page 866 texts.
const char kGoodsTitle[] =
    "\x94\x88\x91\x8A\x80\x8B\x9C\x8D\x9B\x89 \x8A\x80\x91\x91\x8E\x82\x9B\x89 \x97\x85\x8A \x8D\x80 "
    "\x92\x8E\x82\x80\x90\x9B (\x93\x91\x8B\x93\x83\x88)";  // "ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК НА ТОВАРЫ (УСЛУГИ)"
// Used for a purchase and for the return of a sale, the two types in which money leaves the
// drawer.
const char kPayoutTitle[] =
    "\x94\x88\x91\x8A\x80\x8B\x9C\x8D\x9B\x89 \x8A\x80\x91\x91\x8E\x82\x9B\x89 \x97\x85\x8A "
    "\x82\x9B\x84\x80\x97\x88 \x91\x90\x85\x84\x91\x92\x82";  // "ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК ВЫДАЧИ СРЕДСТВ"
// Indexed by operation type, so the order must stay 0 sale, 1 purchase, 2 return of a sale, 3
// return of a purchase. typeName() relies on the last entry being kPurchaseReturn.
const char* const kTypeNames[] = {
    "\x8F\x90\x8E\x84\x80\x86\x80",                          // "ПРОДАЖА"
    "\x8F\x8E\x8A\x93\x8F\x8A\x80",                          // "ПОКУПКА"
    "\x82\x8E\x87\x82\x90\x80\x92 \x8F\x90\x8E\x84\x80\x86\x88",  // "ВОЗВРАТ ПРОДАЖИ"
    "\x82\x8E\x87\x82\x90\x80\x92 \x8F\x8E\x8A\x93\x8F\x8A\x88",  // "ВОЗВРАТ ПОКУПКИ"
};
// A \x escape takes in all hex digits that follow it, so a digit or a letter from A to F placed
// directly after one would change the byte. The spaces here end the last escape.
const char kReceiptWord[] = " \x97\x85\x8A ";                  // " ЧЕК "
const char kShiftLabel[] = "\t\x91\x8C\x85\x8D\x80 ";          // "\tСМЕНА "
const char kDocNumberLabel[] = "\t\x94\x84 ";                  // "\tФД "
const char kCashierLabel[] = "\x8A\x80\x91\x91\x88\x90\t";      // "КАССИР\t"
const char kTotalLabel[] = "\x88\x92\x8E\x83\x8E\t";            // "ИТОГО\t"
const char kCashLabel[] = "\x8D\x80\x8B\x88\x97\x8D\x9B\x8C\x88\t";  // "НАЛИЧНЫМИ\t"
const char kElectronicLabel[] = "\x81\x85\x87\x8D\x80\x8B\x88\x97\x8D\x9B\x8C\x88\t";  // "БЕЗНАЛИЧНЫМИ\t"
const char kChangeLabel[] = "\x91\x84\x80\x97\x80\t";           // "СДАЧА\t"

// Renders one line as a form of its own, which lets neighbouring lines of the head and foot differ
// in font and style.
Bytes block(unsigned font, uint32_t style, const std::string& line) {
  return styledForm(font, style, {line}).render(false);
}

}  // namespace

// Types pair up by the direction of the money, not by sale or purchase. An unknown type gets an
// empty title.
std::string ReceiptDoc::title() const {
  switch (operationType_) {
    case kSale:
    case kPurchaseReturn: return kGoodsTitle;
    case kPurchase:
    case kSaleReturn: return kPayoutTitle;
    default: return std::string();
  }
}

std::string ReceiptDoc::typeName() const {
  // The type may come from a stored record, where setStoredTag takes the byte unchecked. The bound
  // keeps a larger value from reading past the table.
  return operationType_ <= kPurchaseReturn ? kTypeNames[operationType_] : std::string();
}

std::vector<std::string> ReceiptDoc::taxTotalLines() const {
  std::vector<std::string> lines;
  for (const auto& [code, rate] : taxRates_) {
    auto total = taxTotals_.find(code);
    if (total != taxTotals_.end()) lines.push_back(printableText(rate.label()) + "\t" + total->second.toString());
  }
  return lines;
}

Bytes ReceiptDoc::printHeader() const {
  Bytes out = BaseWorkDocument::printHeader();
  // Prints, for example, "ПРОДАЖА ЧЕК 5", a tab and "СМЕНА 12". An unknown type leaves the name
  // empty and the line starts with a space.
  appendBytes(&out, block(1, PrintAttributes::kStyleLeft,
                          typeName() + kReceiptWord + std::to_string(receiptNumber_) + kShiftLabel +
                              std::to_string(shiftNumber())));
  return out;
}

Bytes ReceiptDoc::printFooter(bool cut) const {
  Bytes out = block(0, PrintAttributes::kStyleTotal, kTotalLabel + total_.toString());
  const Decimal zero;
  // cashSum_ is the cash kept, so the change is added back to show what the buyer gave: 76.88 +
  // 23.12 = 100.00. On a receipt read back the change is zero and the cash kept is printed.
  const Decimal handedOver = cashSum_ + change_;
  if (handedOver > zero) appendBytes(&out, block(1, PrintAttributes::kStyleLeft, kCashLabel + handedOver.toString()));
  // Zero payments and zero change get no line here, unlike on the control tape.
  if (electronicSum_ > zero) {
    appendBytes(&out, block(1, PrintAttributes::kStyleLeft, kElectronicLabel + electronicSum_.toString()));
  }
  if (change_ > zero) appendBytes(&out, block(1, PrintAttributes::kStyleTotal, kChangeLabel + change_.toString()));
  for (const std::string& line : taxTotalLines()) appendBytes(&out, block(1, PrintAttributes::kStyleLeft, line));
  out.push_back('\n');
  appendBytes(&out, BaseWorkDocument::printFooter(cut));
  return out;
}

Bytes ReceiptDoc::printTapeHead() const {
  return styledForm(1, PrintAttributes::kStyleLeft,
                    {kCashierLabel + printableText(cashier().name),
                     typeName() + kReceiptWord + std::to_string(receiptNumber_) + kDocNumberLabel +
                         std::to_string(docNumber())})
      .render(false);
}

Bytes ReceiptDoc::printTapeTotals() const {
  // The three sums are printed even at zero, so a tape block keeps the same first lines whatever
  // the means of payment.
  PrintForm form = styledForm(1, PrintAttributes::kStyleLeft,
                              {kTotalLabel + total_.toString(), kCashLabel + (cashSum_ + change_).toString(),
                               kElectronicLabel + electronicSum_.toString()});
  for (const std::string& line : taxTotalLines()) form.addText(line);
  return form.render(false);
}
