/*
 * Implements cash put into or taken out of the drawer, one class serving both directions, with the
 * document kind telling them apart. The amount arrives in complete, is checked against the drawer
 * or the deposit limit, and is then printed, signed and stored. Reading back restores it through
 * setStoredTag.
 */
#include "documents/cash_ctrl_document.h"

#include "base/result_codes.h"
#include "device/device.h"
#include "encoding/coding.h"
#include "printing/print_form.h"

namespace {

const char kDepositTitle[] = "\x82\xAD\xA5\xE1\xA5\xAD\xA8\xA5";     // "Внесение"
const char kWithdrawalTitle[] = "\x82\xEB\xAF\xAB\xA0\xE2\xA0";      // "Выплата"
const char kCashLabel[] = "\x8D\x80\x8B.\t";                         // "НАЛ.\t"

constexpr size_t kAmountPayloadSize = 8;

}  // namespace

CashCtrlDocument::CashCtrlDocument(Device& device, bool cashIn, const std::shared_ptr<const ModelData>& modelData,
                                   const std::shared_ptr<const RegData>& regData, const Cashier& cashier)
    : BaseWorkDocument(device, cashIn ? DocumentKind::CashIn : DocumentKind::CashOut, modelData, regData, cashier) {}

// The amount is missing until complete or setStoredTag supplies it, and seal refuses the document
// without it.
bool CashCtrlDocument::isValid() const { return BaseWorkDocument::isValid() && amount_.mantissa() > 0; }

// The empty copy gets the same direction, since copyTo skips a target of another kind.
std::shared_ptr<BaseWorkDocument> CashCtrlDocument::clone() const {
  return copyTo(std::make_shared<CashCtrlDocument>(device(), isCashIn()));
}

std::string CashCtrlDocument::title() const { return isCashIn() ? kDepositTitle : kWithdrawalTitle; }

Bytes CashCtrlDocument::printHeader() const { return printHeaderWithShift(); }

Bytes CashCtrlDocument::printFooter(bool cut) const {
  Bytes out = styledForm(0, PrintAttributes::kStyleTotal, {kCashLabel + amount_.toString()}).render(false);
  appendBytes(&out, BaseWorkDocument::printFooter(cut));
  return out;
}

// The base call may have copied nothing, so the kind is tested again; a null target gives a null
// cast.
std::shared_ptr<BaseWorkDocument> CashCtrlDocument::copyTo(const std::shared_ptr<BaseWorkDocument>& other) const {
  BaseWorkDocument::copyTo(other);
  // Same kind means same class: createDocument gives kinds 5 and 6 only to
  // this one.
  auto cash = std::dynamic_pointer_cast<CashCtrlDocument>(other);
  if (cash && cash->docKind() == docKind()) cash->amount_ = amount_;
  return other;
}

// The amount is assigned only after every check, so a refusal leaves the earlier one, though the
// time is already stamped. The shift number stays as open set it.
int CashCtrlDocument::complete(time_t now, const Bytes& key, const Bytes& payload, uint16_t* missingTag) {
  (void)key;
  setDateTime(static_cast<uint32_t>(now));
  if (cashier().name.empty()) {
    *missingTag = kCashierNameTag;
    return result::kRequiredDataMissing;
  }
  if (payload.size() != kAmountPayloadSize) {
    *missingTag = kAmountTag;
    return result::kRequiredDataMissing;
  }
  // A value with the top bit set turns negative and is refused by the next check, so the unsigned
  // cast in the drawer comparison sees only positive amounts.
  const int64_t kopecks = static_cast<int64_t>(decodeFixed64(payload.data()));
  if (kopecks <= 0) return result::kBadAmount;
  // Refused here rather than cut down later, so that the document, the
  // status cash and the counters all take the same amount.
  if (!isCashIn() && device().status.cash() < static_cast<uint64_t>(kopecks)) return result::kBadAmount;
  if (isCashIn() && kopecks > kMaxDeposit) return result::kAmountTooLarge;
  amount_ = Decimal(Decimal::kDefaultScale, kopecks);
  return result::kOk;
}

// The 14 common bytes plus 8 for the drawer cash, read from the device status at the time of the
// call.
Bytes CashCtrlDocument::closeAnswer() const {
  Bytes out = closeAnswerWithShift();
  putFixed64(&out, device().status.cash());
  return out;
}

void CashCtrlDocument::setStoredTag(const Tlv& item) {
  if (item.tag() != kAmountTag) {
    BaseWorkDocument::setStoredTag(item);
    return;
  }
  amount_ = Decimal(Decimal::kDefaultScale, static_cast<int64_t>(item.toVln()));
}

Bytes CashCtrlDocument::toStorage() const {
  Bytes out = BaseWorkDocument::toStorage();
  Tlv::vln(kAmountTag, cashAmount()).encodeTo(&out);
  appendBytes(&out, shiftNumberItem());
  return out;
}

// The amount is signed as text, so a change in how Decimal prints would invalidate stored signs.
Bytes CashCtrlDocument::signData() const {
  Bytes out = regCheckBytes();
  putFixed16(&out, shiftNumber());
  putFixed32(&out, docNumber());
  putFixed32(&out, dateTime());
  appendBytes(&out, bytesOf(amount_.toString()));
  return out;
}

// Without the clamp a negative mantissa would wrap: -1 would become 18446744073709551615.
uint64_t CashCtrlDocument::cashAmount() const {
  return amount_.mantissa() > 0 ? static_cast<uint64_t>(amount_.mantissa()) : 0;
}
