#include "documents/base_work_document.h"

#include <algorithm>
#include <cstdio>

#include "board/local_time.h"
#include "counters/counters_print.h"
#include "counters/counters_tlv.h"
#include "device/device.h"
#include "encoding/coding.h"
#include "encoding/crc.h"
#include "encoding/hex.h"
#include "printing/print_form.h"
#include "storage/reg_print.h"

namespace {

// Code page 866 labels of the foot.
const char kDateLabel[] = "\x84\x80\x92\x80\t";   // "ДАТА\t"
const char kDocNumberLabel[] = "\x94\x84 ";       // "ФД "
const char kFiscalSignLabel[] = "\x94\x8F ";      // "ФП "
// The shift line of the shift documents' head.
const char kShiftLabel[] = "\n\x91\x8C\x85\x8D\x80\t";  // "\nСМЕНА\t"

// The stored cashier name is cut to this many bytes.
constexpr size_t kStoredCashierNameSize = 256;

}  // namespace

// Both numbers start at 0 and seal assigns them, so a document that was never sealed or read back
// from storage fails here.
bool BaseWorkDocument::isValid() const { return BaseDocument::isValid() && docNumber_ != 0 && regDocNumber_ != 0; }

bool BaseWorkDocument::identityChecksOut(const Bytes& key, const std::string& factoryNumber) const {
  return modelData().verifyCheck(key) && regData().verifyCheck(factoryNumber, key);
}

uint32_t BaseWorkDocument::signOf(const Bytes& key, const std::string& factoryNumber) const {
  // One running check word over the three parts, not over a copy of them.
  const Bytes data = signData();
  uint32_t crc = crc32(key);
  crc = crc32(reinterpret_cast<const uint8_t*>(factoryNumber.data()), factoryNumber.size(), crc);
  return crc32(data.data(), data.size(), crc);
}

// On refusal the old sign stays in place, so a caller that may hold an already signed document has
// to clear it first, as seal does.
bool BaseWorkDocument::sign(const Bytes& key, const std::string& factoryNumber) {
  if (!identityChecksOut(key, factoryNumber)) return false;
  setFiscalSign(signOf(key, factoryNumber));
  return true;
}

// Recomputes the sign from the current fields instead of trusting the stored one, so a change to
// anything signData covers turns the result false.
bool BaseWorkDocument::verifySign(const Bytes& key, const std::string& factoryNumber) const {
  return identityChecksOut(key, factoryNumber) && signOf(key, factoryNumber) == fiscalSign();
}

// Joins three separately rendered pieces; only the last one receives cut, otherwise the paper
// would be cut in the middle of the foot.
Bytes BaseWorkDocument::printFooter(bool cut) const {
  Bytes out = printRegFooter(regData(), false);

  PrintForm stamp;
  stamp.addText(kDateLabel + formatLocalTime(static_cast<time_t>(dateTime()), "%d.%m.%Y %H:%M:%S"));
  stamp.addText(kDocNumberLabel + std::to_string(docNumber_) + "\t" + modelData().modelName() + " " +
                modelData().factoryNumber());
  appendBytes(&out, stamp.render(false));

  char sign[16];
  // Pads with zeros to ten digits: 1234567 prints as 0001234567. The largest 32-bit value,
  // 4294967295, has ten digits too, so the text and its terminator fit the buffer.
  std::snprintf(sign, sizeof sign, "%010u", static_cast<unsigned>(fiscalSign()));
  const PrintForm signForm = styledForm(0, PrintAttributes::kStyleHeadline, {kFiscalSignLabel + std::string(sign)});
  appendBytes(&out, signForm.render(cut));
  return out;
}

// A null target or one of another kind comes back untouched, so the returned pointer does not tell
// whether anything was copied.
std::shared_ptr<BaseWorkDocument> BaseWorkDocument::copyTo(const std::shared_ptr<BaseWorkDocument>& other) const {
  if (!other || other->docKind() != docKind()) return other;
  BaseDocument::copyTo(other);
  other->docNumber_ = docNumber_;
  other->regDocNumber_ = regDocNumber_;
  return other;
}

// Leaves the document numbers out, because this is asked before seal has assigned them; isValid
// covers them afterwards.
bool BaseWorkDocument::isStorable() const {
  return isDocumentKind(kindByte(docKind())) && modelData().isValid() && regData().isValid();
}

// The shift number is taken before the payload is looked at, so it is set even when the payload is
// refused. An empty payload or a zero length keeps the cashier already held. For the bytes 3, 'A',
// 'B', 'C', 'D' the length is 3, four bytes follow, the name becomes "ABC" and the rest is
// ignored.
int BaseWorkDocument::open(const Bytes& payload) {
  setShiftNumber(currentShiftNumber());
  if (payload.empty() || payload[0] == 0) return result::kOk;
  const size_t length = payload[0];
  if (payload.size() - 1 < length) return result::kMalformedPayload;
  setCashierName(std::string(payload.begin() + 1, payload.begin() + 1 + length));
  return result::kOk;
}

int BaseWorkDocument::addTag(const Tlv& item, Bytes* printerBytes) {
  (void)printerBytes;
  if (item.tag() != kCashierNameTag) return result::kTagNotAccepted;
  setCashierName(item.toText());
  return result::kOk;
}

Bytes BaseWorkDocument::closeAnswer() const {
  Bytes out;
  putFixed32(&out, docNumber_);
  putFixed32(&out, fiscalSign());
  putFixed32(&out, dateTime());
  return out;
}

Bytes BaseWorkDocument::stateAnswer() const { return Bytes{kindByte(docKind())}; }

// Classes with items of their own handle those first and pass the rest here. A counter item that
// this kind does not carry is declined by takeCounterItem and ends up in the diagnostic line like
// an unknown tag.
void BaseWorkDocument::setStoredTag(const Tlv& item) {
  switch (item.tag()) {
    case kDateTimeTag: setDateTime(item.toUnixTime()); return;
    case kCashierNameTag: setCashierName(item.toText()); return;
    case kShiftNumberTag: setShiftNumber(item.toUint16()); return;
    case kDocNumberTag: docNumber_ = item.toUint32(); return;
    case kFiscalSignTag: setFiscalSign(item.toUint32()); return;
    case kRegDocNumberTag: regDocNumber_ = item.toUint32(); return;
    default:
      if (takeCounterItem(item)) return;
      device().board.diagnostic("setStoredTag UNKNOWN TAG " + std::to_string(item.tag()) + " " +
                                std::to_string(item.length()) + " " + toHex(item.value()));
  }
}

// Leaves the data CRC, length, file offset and header CRC to seal, since they depend on the
// finished stored form.
DocDescriptor BaseWorkDocument::makeDescriptor() const {
  DocDescriptor descriptor;
  descriptor.setDocKind(kindByte(docKind()));
  descriptor.setDocNumber(docNumber_);
  descriptor.setDateTime(dateTime());
  descriptor.setShiftNumber(shiftNumber());
  descriptor.setFiscalSign(fiscalSign());
  descriptor.setCashierNumber(cashier().number);
  descriptor.setRegDocNumber(regDocNumber_);
  return descriptor;
}

// The shift number is not among the common items; a class that needs it after reading back appends
// shiftNumberItem. The cashier's number goes only into the descriptor.
Bytes BaseWorkDocument::toStorage() const {
  Bytes out{kindByte(docKind())};
  const std::string& name = cashier().name;
  const Bytes storedName(name.begin(), name.begin() + std::min(name.size(), kStoredCashierNameSize));
  for (const Tlv& item : {Tlv::uint32(kDocNumberTag, docNumber_), Tlv::uint32(kRegDocNumberTag, regDocNumber_),
                          Tlv(kCashierNameTag, storedName), Tlv::uint32(kDateTimeTag, dateTime()),
                          Tlv::uint32(kFiscalSignTag, fiscalSign())}) {
    item.encodeTo(&out);
  }
  return out;
}

// Time and shift are written before the name check, so they stay set after a refusal and the next
// attempt overwrites them.
int BaseWorkDocument::completeCommon(time_t now, uint16_t shiftNumber, uint16_t* missingTag) {
  setDateTime(static_cast<uint32_t>(now));
  setShiftNumber(shiftNumber);
  if (cashier().name.empty()) {
    *missingTag = kCashierNameTag;
    return result::kRequiredDataMissing;
  }
  return result::kOk;
}

Bytes BaseWorkDocument::regCheckBytes() const {
  Bytes out;
  putFixed32(&out, regData().regCheck());
  return out;
}

uint16_t BaseWorkDocument::currentShiftNumber() const { return device().status.shiftNumber(); }

Bytes BaseWorkDocument::printHeaderWithShift() const {
  // The base head by name: the classes that use this replace printHeader.
  Bytes out = BaseDocument::printHeader();
  appendBytes(&out, styledForm(1, PrintAttributes::kStyleLeft, {kShiftLabel + std::to_string(shiftNumber())})
                        .render(false));
  return out;
}

Bytes BaseWorkDocument::shiftNumberItem() const { return Tlv::uint16(kShiftNumberTag, shiftNumber()).encode(); }

// Names the base version explicitly: an override of closeAnswer calls this helper, and a virtual
// call would come back to that override without end.
Bytes BaseWorkDocument::closeAnswerWithShift() const {
  Bytes out = BaseWorkDocument::closeAnswer();
  putFixed16(&out, shiftNumber());
  return out;
}

// The one table of which kind holds which record. Attaching and reading back both ask it, so a new
// kind with counters has to be added here for either to work.
bool BaseWorkDocument::carriesCounters(uint16_t containerTag) const {
  switch (containerTag) {
    case kShiftCountersTag: return docKind() == DocumentKind::CycleClose;
    case kRegistrationCountersTag:
      return docKind() == DocumentKind::Fiscalization || docKind() == DocumentKind::ArchiveClose;
    case kGrossTotalsTag: return docKind() == DocumentKind::ArchiveClose;
  }
  return false;
}

void BaseWorkDocument::attachShiftCounters(const ShiftCounters& record) {
  if (carriesCounters(kShiftCountersTag)) shiftCounters_ = std::make_unique<ShiftCounters>(record);
}

void BaseWorkDocument::attachRegistrationCounters(const ShiftCounters& record) {
  if (carriesCounters(kRegistrationCountersTag)) registrationCounters_ = std::make_unique<ShiftCounters>(record);
}

void BaseWorkDocument::attachGrossTotals(const GrossTotals& record) {
  if (carriesCounters(kGrossTotalsTag)) grossTotals_ = std::make_unique<GrossTotals>(record);
}

// Starts from a new record each time, so a repeated item replaces the earlier one. True means the
// tag belongs to this kind.
bool BaseWorkDocument::takeCounterItem(const Tlv& item) {
  if (!carriesCounters(item.tag())) return false;
  switch (item.tag()) {
    case kShiftCountersTag:
      shiftCounters_ = std::make_unique<ShiftCounters>();
      tlvToCounters(item, shiftCounters_.get(), device().board);
      break;
    case kRegistrationCountersTag:
      registrationCounters_ = std::make_unique<ShiftCounters>();
      tlvToCounters(item, registrationCounters_.get(), device().board);
      break;
    case kGrossTotalsTag:
      grossTotals_ = std::make_unique<GrossTotals>();
      tlvToCounters(item, grossTotals_.get(), device().board);
      break;
  }
  return true;
}

// Shift and registration counters share one type, so the flag tells them apart; printTotals passes
// the same values.
Bytes BaseWorkDocument::counterItems() const {
  Bytes out;
  if (shiftCounters_) countersToTlv(*shiftCounters_, true).encodeTo(&out);
  if (registrationCounters_) countersToTlv(*registrationCounters_, false).encodeTo(&out);
  if (grossTotals_) countersToTlv(*grossTotals_).encodeTo(&out);
  return out;
}

Bytes BaseWorkDocument::printTotals() const {
  return concat({printShiftCounters(true, shiftCounters_.get(), &regData()),
                 printShiftCounters(false, registrationCounters_.get(), &regData()),
                 printGrossTotals(grossTotals_.get())});
}

// The order matters: the numbers come before the sign because signData may include them, and the
// form comes after it because it stores the sign. The outputs are written only on success, but a
// refused document keeps its new numbers.
bool seal(BaseWorkDocument& document, DocDescriptor* descriptor, Bytes* storedForm, uint32_t docNumber,
          uint32_t regDocNumber, const Bytes& key, uint64_t fileOffset, SealFailure* failure) {
  SealFailure ignored;
  if (!failure) failure = &ignored;
  document.setDocNumber(docNumber);
  document.setRegDocNumber(regDocNumber);
  // A refused sign leaves the sign as it was; a document signed once (a
  // retried store, a copy of a signed document) would pass with a sign that
  // no longer covers it.
  document.setFiscalSign(0);
  if (!document.sign(key, document.modelData().factoryNumber())) {
    *failure = SealFailure::kNotSigned;
    return false;
  }
  if (!document.isValid()) {
    *failure = SealFailure::kNotValid;
    return false;
  }
  Bytes form = document.toStorage();
  // The length is narrowed to 16 bits below, so an override of maxStoredSize must not exceed
  // 65535.
  if (form.size() > document.maxStoredSize()) {
    *failure = SealFailure::kTooLarge;
    return false;
  }
  DocDescriptor made = document.makeDescriptor();
  made.setDataCrc(crc16(form));
  made.setLength(static_cast<uint16_t>(form.size()));
  made.setFileOffset(fileOffset);
  // Comes last, once every descriptor field has its final value.
  made.updateHeaderCrc();
  *descriptor = made;
  *storedForm = std::move(form);
  *failure = SealFailure::kNone;
  return true;
}
