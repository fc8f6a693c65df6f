/*
 * Turns decoded answer records into labelled fields, added in the order the reader should see
 * them. Each function works only from its arguments, so they can be called in any order. The close
 * functions start from the fields common to all closed documents and append their own. The counter
 * functions share one helper for cash movements and another for the totals of an operation.
 */
#include "apps/frhost/describe.h"

#include <cstdio>

#include "client/requests.h"
#include "client/value_text.h"
#include "encoding/hex.h"

namespace {

// Indexed by operation type, so the order must match the operations and sums arrays of the counter
// records. Those arrays may have at most four types, because the loops below index this table
// without a check.
const char* const kOperationNames[] = {"sales", "purchases", "sale returns", "purchase returns"};

// Pads to ten digits, the length of the largest 32-bit value, so 1234 becomes "0000001234". It is
// text because a number would lose the leading zeros.
std::string signText(uint32_t sign) {
  char text[16];
  std::snprintf(text, sizeof text, "%010u", sign);
  return text;
}

// Gross totals pass false for withTaxes and get only the count and the three sums.
Fields operationFields(const OperationCounters& o, bool withTaxes) {
  Fields f = {numberField("receipts", o.receipts), unsignedMoneyField("total", o.total),
              unsignedMoneyField("cash", o.cash), unsignedMoneyField("card", o.electronic)};
  if (withTaxes) {
    Fields taxes;
    for (size_t i = 0; i < o.taxes.size(); ++i) {
      // The array starts at 0 but taxes are numbered from 1, so taxes[0] is shown as "tax 1".
      taxes.push_back(unsignedMoneyField("tax " + std::to_string(i + 1), o.taxes[i]));
    }
    f.push_back(groupField("taxes", taxes));
  }
  return f;
}

// Accepts any record with these five members, which lets shift counters and gross totals share it.
// The receipts here belong to the whole record; operationFields shows each operation's own count.
template <typename Record>
Fields cashMovements(const Record& r) {
  return {numberField("deposits", r.deposits), unsignedMoneyField("deposit sum", r.depositSum),
          numberField("withdrawals", r.withdrawals), unsignedMoneyField("withdrawal sum", r.withdrawalSum),
          numberField("receipts", r.receipts)};
}

}  // namespace

Fields shortStatusFields(const ShortStatus& s) {
  return {yesNoField("shift open", s.shiftOpen),
          numberField("shift number", s.shiftNumber),
          numberField("receipts in shift", s.receipts),
          numberField("opening document", s.shift.openingDocument),
          timeField("opened at", s.shift.openedAt),
          numberField("last document of shift", s.shift.lastDocument),
          timeField("closed at", s.shift.closedAt),
          unsignedMoneyField("cash in drawer", s.shift.cash)};
}

Fields fullStatusFields(const FullStatus& s) {
  char flags[8];
  // A 16-bit value takes "0x", four digits and the terminator, 7 of the 8 bytes; 0x13 becomes
  // "0x0013".
  std::snprintf(flags, sizeof flags, "0x%04X", s.flags);
  // Flags appear twice, as raw hex and as names. Free space is counted in units of 32 kB and
  // widened before the multiplication so that the product cannot overflow 32 bits: 100 units give
  // 3200.
  return {textField("factory number", s.factoryNumber),
          textField("flags", flags),
          listField("flag names", statusFlagNames(s.flags)),
          numberField("registrations", s.registrations),
          numberField("registration limit", s.registrationLimit),
          numberField("shift number", s.shiftNumber),
          numberField("last document", s.lastDocument),
          timeField("last document time", s.lastDocumentTime),
          numberField("receipts in shift", s.receipts),
          textField("document in progress", documentKindName(s.documentInProgress)),
          numberField("free space kb", static_cast<uint64_t>(s.freeSpace) * 32)};
}

Fields modelFields(const ModelInfo& m) {
  return {numberField("model code", m.modelCode), textField("factory number", m.factoryNumber),
          textField("model name", m.modelName)};
}

Fields deviceVersionFields(const DeviceVersion& d) {
  return {textField("firmware", versionText(d.version)), textField("device id", toHex(d.deviceId))};
}

// Returns at most one field. Values with a fixed tag are picked by the switch; tax entries occupy
// a run of tags, so they fall through to the check of their kind.
Fields registrationValueFields(const RegistrationValue& v) {
  switch (v.tag) {
    case tag::kRegistrationNumber:
      return {textField("registration number", v.text)};
    case tag::kInn:
      return {textField("inn", v.text)};
    case tag::kUserName:
      return {textField("user", v.text)};
    case tag::kPlace:
      return {textField("place", v.text)};
    case tag::kAddress:
      return {textField("address", v.text)};
    case tag::kRegistrationTime:
      return {timeField("registered at", v.number)};
    case tag::kArchiveNumber:
      return {numberField("archive number", v.number)};
    default:
      break;
  }
  // An entry not in use answers too; it is not shown.
  if (v.kind != RegistrationValue::Kind::kTaxEntry || v.taxEntry.mode > 2) return {};
  // Indexed by the entry's mode; the check above has already turned away modes over 2.
  static const char* const kModes[] = {"whole", "included", "added"};
  // The number comes from the tag's distance to the first tax entry, so that first tag gives "tax
  // 1".
  return {groupField("tax " + std::to_string(v.tag - tag::kFirstTaxEntry + 1),
                     {textField("name", v.taxEntry.name), textField("rate", moneyText(v.taxEntry.rate) + "%"),
                      textField("mode", kModes[v.taxEntry.mode])})};
}

// The common head of every closed document; the three functions below append to it, so a field
// added here shows up in all of them.
Fields documentCloseFields(const DocumentClose& d) {
  return {numberField("document number", d.documentNumber), textField("fiscal sign", signText(d.fiscalSign)),
          timeField("time", d.time)};
}

Fields shiftDocumentCloseFields(const ShiftDocumentClose& d) {
  Fields f = documentCloseFields(d.document);
  f.push_back(numberField("shift number", d.shiftNumber));
  return f;
}

Fields cashDocumentCloseFields(const CashDocumentClose& d) {
  Fields f = documentCloseFields(d.document);
  f.push_back(numberField("shift number", d.shiftNumber));
  f.push_back(moneyField("cash in drawer", d.cashInDrawer));
  return f;
}

Fields receiptCloseFields(const ReceiptClose& r) {
  Fields f = documentCloseFields(r.document);
  f.push_back(numberField("shift number", r.shiftNumber));
  f.push_back(numberField("receipt number", r.receiptNumber));
  f.push_back(moneyField("total", r.total));
  f.push_back(moneyField("change", r.change));
  return f;
}

Fields documentStateFields(const DocumentState& s) {
  Fields f = {textField("document", documentKindName(s.kind))};
  // The remaining members describe a receipt, so any other document shows its kind alone.
  if (!s.isReceipt) return f;
  f.push_back(textField("receipt type", receiptTypeName(s.operationType)));
  f.push_back(numberField("receipt number", s.receiptNumber));
  f.push_back(numberField("positions", s.positions));
  f.push_back(moneyField("total", s.total));
  return f;
}

Fields shiftCountersFields(const ShiftCounters& c, bool sinceRegistration) {
  Fields f = {numberField(sinceRegistration ? "shifts" : "shift number", c.shiftNumber)};
  // The loop keeps the returned list alive until it ends, so the reference stays valid; each field
  // is copied into f.
  for (Field& m : cashMovements(c)) f.push_back(m);
  f.push_back(unsignedMoneyField("cash in drawer", c.cashInDrawer));
  for (size_t i = 0; i < c.operations.size(); ++i) {
    f.push_back(groupField(kOperationNames[i], operationFields(c.operations[i], true)));
  }
  return f;
}

Fields grossTotalsFields(const GrossTotals& g) {
  Fields f = {numberField("shift number", g.shiftNumber)};
  for (Field& m : cashMovements(g)) f.push_back(m);
  for (size_t i = 0; i < g.operations.size(); ++i) {
    f.push_back(groupField(kOperationNames[i], operationFields(g.operations[i], false)));
  }
  return f;
}

// The sums are stored by operation type first and section second, while the output groups them by
// section.
Fields sectionTotalsFields(const SectionTotals& s) {
  std::vector<Fields> sections;
  for (size_t n = 0; n < 20; ++n) {
    // ORing the four sums gives 0 only when all are 0, and unlike adding them it cannot wrap round
    // to 0.
    uint64_t any = 0;
    for (size_t type = 0; type < 4; ++type) any |= s.sums[type][n];
    if (any == 0) continue;
    Fields section = {numberField("section", n + 1)};
    // A section with one nonzero sum shows all four, zeros included: sums of 0, 0, 500 and 0 still
    // give four fields.
    for (size_t type = 0; type < 4; ++type) section.push_back(unsignedMoneyField(kOperationNames[type], s.sums[type][n]));
    sections.push_back(section);
  }
  return {groupsField("sections", sections)};
}

// A stored password of 0 counts as not set; only that yes or no leaves this function.
Fields cashierFields(const CashierRecord& c) {
  char bits[8];
  std::snprintf(bits, sizeof bits, "0x%04X", c.permissions);
  return {numberField("cashier", c.number), textField("name", c.name), textField("permissions", bits),
          listField("permission names", cashierPermissionNames(c.permissions)), yesNoField("password set", c.password != 0)};
}

Fields sectionFields(const SectionRecord& s) {
  return {numberField("section", s.number), textField("name", s.name)};
}

Fields discountFields(const DiscountRecord& d) {
  Fields f = {numberField("discount", d.number), textField("name", d.name)};
  if (d.kind == 1) {
    f.push_back(textField("kind", "percent"));
    f.push_back(textField("value", moneyText(d.value) + "%"));
  } else if (d.kind <= 0) {
    f.push_back(textField("kind", "amount"));
    f.push_back(moneyField("value", d.value));
  } else {
    f.push_back(textField("kind", "none"));
  }
  // A percentage or amount of zero is reported as not in use, although its kind and value are
  // still shown. A kind above 1 has no value field at all.
  f.push_back(yesNoField("in use", d.kind <= 1 && d.value > 0));
  return f;
}

// The two switches are independent, but the searched-for item goes with the figures: text alone
// yields at most the reason.
Fields refusalReasonFields(const RefusalReason& r, bool text, bool figures) {
  Fields f;
  if (text && !r.text.empty()) f.push_back(textField("reason", r.text));
  if (!figures) return f;
  if (!r.lookedFor.empty()) f.push_back(textField("looked for", r.lookedFor));
  for (const RefusalFigure& figure : r.figures) f.push_back(moneyField(figure.name, figure.kopecks));
  return f;
}
