/*
 * Holds what the documents have in common: copies of the identity records, the validity check, the
 * printed head and the copying of shared fields. The records are kept by value, so a later change
 * to the originals does not reach a document already made.
 */
#include "documents/base_document.h"

#include "documents/base_work_document.h"
#include "printing/print_form.h"
#include "printing/print_layout.h"
#include "storage/reg_print.h"

namespace {

const char kCashierLabel[] = "\x8A\x80\x91\x91\x88\x90\t";  // "КАССИР\t"

}  // namespace

BaseDocument::BaseDocument(Device& device, DocumentKind kind, const std::shared_ptr<const ModelData>& modelData,
                           const std::shared_ptr<const RegData>& regData, const Cashier& cashier)
    : device_(device),
      kind_(kind),
      modelData_(modelData ? *modelData : ModelData()),
      regData_(regData ? *regData : RegData()),
      cashier_(cashier) {}

bool BaseDocument::isValid() const {
  return isDocumentKind(kindByte(kind_)) && fiscalSign_ != 0 && cashier_.isValid() && modelData_.isValid() &&
         regData_.isValid();
}

Bytes BaseDocument::printHeader() const {
  Bytes out = printRegHeader(regData_);
  // Each form is rendered without a cut, so that more lines can follow on the same paper.
  appendBytes(&out, styledForm(1, PrintAttributes::kStyleTitle, {title()}).render(false));
  appendBytes(&out,
              styledForm(1, PrintAttributes::kStyleLeft, {kCashierLabel + printableText(cashier_.name)}).render(false));
  return out;
}

std::shared_ptr<BaseWorkDocument> BaseDocument::copyTo(const std::shared_ptr<BaseWorkDocument>& other) const {
  // kind_ is const and cannot follow the other fields, so a target of another kind would end up
  // with foreign data under its own kind.
  if (!other || other->docKind() != kind_) return other;
  BaseDocument& target = *other;
  target.modelData_ = modelData_;
  target.regData_ = regData_;
  target.shiftNumber_ = shiftNumber_;
  target.dateTime_ = dateTime_;
  target.fiscalSign_ = fiscalSign_;
  target.cashier_ = cashier_;
  return other;
}
