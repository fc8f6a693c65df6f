// The configuration commands (tables, clock, printer setting), the printer
// commands and the raw request.
#include <cstdio>

#include "apps/frhost/commands.h"
#include "apps/frhost/describe.h"
#include "base/result_codes.h"
#include "client/answers.h"
#include "client/password_places.h"
#include "client/table_records.h"
#include "client/value_text.h"
#include "encoding/hex.h"

namespace {

// The name becomes part of the step shown to the user, as in "table get cashier". The switch has
// no default, so a compiler can warn when a Table value is added without a name.
const char* tableName(Table table) {
  switch (table) {
    case Table::kCashiers:
      return "cashier";
    case Table::kSections:
      return "section";
    case Table::kDiscounts:
      return "discount";
  }
  return "record";
}

// Reports a bad number itself, so callers only return. The range of 1 to 20 keeps the cast to one
// byte exact.
bool recordNumber(Session& session, const std::string& text, uint8_t* out) {
  uint64_t n = 0;
  if (!parseNumber(text, 1, 20, &n)) {
    session.badInput("records are numbered 1 to 20, not \"" + text + "\"");
    return false;
  }
  *out = static_cast<uint8_t>(n);
  return true;
}

// A number written in decimal, or in hexadecimal when it begins with 0x.
bool parseCode(const std::string& text, uint64_t max, uint64_t* out) {
  // A bare "0x" has no digits after the prefix and goes on to the decimal parser.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    Bytes digits;
    // Hex is parsed in pairs, so an odd number of digits gets a leading zero. The two characters
    // of the prefix do not change whether the length is even: "0x1F4" has 5 characters and becomes
    // "01F4".
    std::string even = text.size() % 2 == 0 ? text.substr(2) : "0" + text.substr(2);
    // Sixteen digits are the eight bytes a uint64_t holds; with more, the shifts below would push
    // the high bytes out unnoticed.
    if (even.size() > 16 || !parseHex(even, &digits)) return false;
    uint64_t value = 0;
    // The first byte is the most significant: 01 F4 gives 1 * 256 + 244 = 500.
    for (uint8_t b : digits) value = (value << 8) | b;
    if (value > max) return false;
    *out = value;
    return true;
  }
  return parseNumber(text, 0, max, out);
}

// Decodes by table and describes the record in one step. An answer that does not decode leaves *ok
// false, which the callers test instead of looking for empty fields. Any table other than cashiers
// and sections is decoded as a discount.
Fields recordFields(Table table, const Bytes& data, bool* ok) {
  *ok = false;
  if (table == Table::kCashiers) {
    CashierRecord c;
    if (!decodeCashier(data, &c)) return {};
    *ok = true;
    return cashierFields(c);
  }
  if (table == Table::kSections) {
    SectionRecord s;
    if (!decodeSection(data, &s)) return {};
    *ok = true;
    return sectionFields(s);
  }
  DiscountRecord d;
  if (!decodeDiscount(data, &d)) return {};
  *ok = true;
  return discountFields(d);
}

// The record with the options' changes, in its byte form.
bool changedRecord(Session& session, const TableSetArgs& args, const Bytes& current, Bytes* out) {
  // False comes back in two ways: after badInput() has reported an option or encoding error, or
  // silently when `current` does not decode. runTableSet() tells them apart by the session's exit
  // status.
  std::string error;
  bool encoded = false;
  if (args.table == Table::kCashiers) {
    CashierRecord c;
    if (!decodeCashier(current, &c)) return false;
    // The flag decides, not the text, so a name given as empty still replaces the old one.
    if (args.haveName) c.name = args.name;
    uint64_t value = 0;
    if (args.havePermissions) {
      if (!parseCode(args.permissions, 0xFFFF, &value)) {
        session.badInput("permissions are a number from 0 to 0xFFFF, not \"" + args.permissions + "\"");
        return false;
      }
      // The limit of 0xFFFF above keeps this cast exact.
      c.permissions = static_cast<uint16_t>(value);
    }
    if (args.haveNewPassword) {
      // The password is never repeated in a message.
      if (!parseNumber(args.newPassword, 1, 0xFFFFFFFFull, &value)) {
        session.badInput("the new password must be a number from 1 to 4294967295");
        return false;
      }
      // Zero was refused above because a stored 0 reads as "no password set" in cashierFields();
      // the upper limit is the largest value that fits 32 bits.
      c.password = static_cast<uint32_t>(value);
    }
    encoded = encodeCashier(c, out, &error);
  } else if (args.table == Table::kSections) {
    SectionRecord s;
    if (!decodeSection(current, &s)) return false;
    if (args.haveName) s.name = args.name;
    encoded = encodeSection(s, out, &error);
  } else {
    DiscountRecord d;
    if (!decodeDiscount(current, &d)) return false;
    if (args.haveName) d.name = args.name;
    Decimal value;
    if (!args.percent.empty() && !args.amount.empty()) {
      session.badInput("a discount is a --percent or an --amount, not both");
      return false;
    }
    // At most one of the two is filled here. With neither given, the text is empty and the record
    // keeps its kind and value.
    const std::string& text = args.percent.empty() ? args.amount : args.percent;
    if (!text.empty()) {
      if (!parseMoney(text, &value, &error)) {
        session.badInput(error);
        return false;
      }
      // Kind and value change together, so giving --amount for a percentage discount turns it into
      // an amount.
      d.kind = args.percent.empty() ? 0 : 1;
      d.value = value.mantissa();
    }
    encoded = encodeDiscount(d, out, &error);
  }
  // Only encoder errors reach this point; bad options and undecodable records have returned
  // already.
  if (!encoded) session.badInput(error);
  return encoded;
}

}  // namespace

void runTableGet(Session& session, Table table, const std::string& number) {
  uint8_t n = 0;
  Credentials who;
  // The number is checked before the credentials are asked for, and both before anything is sent.
  if (!recordNumber(session, number, &n) || !session.credentials(&who)) return;
  const std::string step = std::string("table get ") + tableName(table);
  hostframe::Answer answer;
  if (!session.call(step, readTableRecordRequest(who, table, n), &answer)) return;
  bool ok = false;
  const Fields fields = recordFields(table, answer.data, &ok);
  if (!ok) return session.malformed(step, answer);
  session.output().accepted(step, fields);
}

// Reads the record, applies the options to it and writes the whole record back, so fields without
// an option keep their values. What is shown at the end is decoded from the answer to the write,
// not from the record that was sent.
void runTableSet(Session& session, const TableSetArgs& args) {
  uint8_t n = 0;
  Credentials who;
  if (!recordNumber(session, args.number, &n) || !session.credentials(&who)) return;
  const std::string name = tableName(args.table);
  hostframe::Answer answer;
  if (!session.call("table get " + name, readTableRecordRequest(who, args.table, n), &answer)) return;
  Bytes record;
  if (!changedRecord(session, args, answer.data, &record)) {
    // An exit status still at kAccepted means that changedRecord() reported nothing, so it was the
    // answer that did not decode. This relies on badInput() changing the status.
    if (session.exit() == exitcode::kAccepted) session.malformed("table get " + name, answer);
    return;
  }
  const std::string step = "table set " + name;
  if (!session.call(step, writeTableRecordRequest(who, args.table, record), &answer)) return;
  bool ok = false;
  const Fields fields = recordFields(args.table, answer.data, &ok);
  if (!ok) return session.malformed(step, answer);
  session.output().accepted(step, fields);
}

void runClockGet(Session& session) {
  // The unary plus turns the lambda into a plain function pointer. showAnswer() deduces Record
  // from its pointer parameters, and deduction fails for a bare lambda.
  showAnswer(session, "clock get", readClockRequest(), decodeClock,
             +[](const uint32_t& t) { return Fields{timeField("time", t)}; });
}

void runClockSet(Session& session, const std::string& time) {
  uint32_t t = 0;
  if (!parseLocalTime(time, &t)) return session.badInput("\"" + time + "\" is not a local time \"YYYY-MM-DD HH:MM:SS\"");
  Credentials who;
  if (!session.credentials(&who)) return;
  // The time shown is the one decoded from the answer, not the one typed in.
  showAnswer(session, "clock set", setClockRequest(who, t), decodeClock,
             +[](const uint32_t& set) { return Fields{timeField("time", set)}; });
}

void runPrinterGet(Session& session) {
  Credentials who;
  if (!session.credentials(&who)) return;
  showAnswer(session, "printer get", readPaperWidthRequest(who), decodePaperWidth,
             +[](const uint8_t& width) { return Fields{numberField("width", width)}; });
}

void runPrinterSetWidth(Session& session, const std::string& width) {
  uint64_t w = 0;
  if (!parseNumber(width, 0, 255, &w)) return session.badInput("the paper width is 0 to 255, not \"" + width + "\"");
  Credentials who;
  if (!session.credentials(&who)) return;
  hostframe::Answer answer;
  if (session.call("printer set width", setPaperWidthRequest(who, static_cast<uint8_t>(w)), &answer)) {
    // Shows the width that was sent; the answer's data is not decoded here.
    session.output().accepted("printer set width", {numberField("width", w)});
  }
}

void runPrint(Session& session, const TextStyle& style, const std::string& text) {
  const Built request = printTextRequest(style, text);
  // A text or style the builder refuses ends here, before anything is sent.
  if (!request.ok()) return session.badInput(request.error);
  hostframe::Answer answer;
  if (session.call("print", request.request, &answer)) session.output().accepted("print", {});
}

void runFeedCut(Session& session) {
  hostframe::Answer answer;
  if (session.call("feed-cut", feedAndCutRequest(), &answer)) session.output().accepted("feed-cut", {});
}

void runRaw(Session& session, const std::string& codeText, const std::string& hexData) {
  uint64_t code = 0;
  // The limit of 255 lets the code fit the one-byte command field below.
  if (!parseCode(codeText, 255, &code)) {
    return session.badInput("bad command code " + codeText + " (0 to 255, decimal or 0x..)");
  }
  // Without hexadecimal data the request goes out with its data left empty.
  Request request;
  request.command = static_cast<uint8_t>(code);
  // The data may hold a password: it is not repeated in the message.
  if (!hexData.empty() && !parseHex(hexData, &request.data)) {
    return session.badInput("bad hexadecimal data: give pairs of hexadecimal digits");
  }
  hostframe::Answer answer;
  // A refused request is shown too, so the status is examined below rather than ending the command
  // here.
  if (!session.exchange("raw", request, &answer)) return;
  // Whatever the status, the answer is shown as it came, but for the
  // password of a cashier record.
  const std::string data = hexWithoutPasswords(answer.data, passwordsInAnswer(request.command, request.data, answer.status, answer.data));
  // In JSON the status decides between accepted and refused, with the same fields for both; the
  // plain form prints the same three lines for any status.
  if (session.output().json()) {
    Fields fields = {numberField("id", answer.id), textField("data", data)};
    if (answer.status == result::kOk) {
      session.output().accepted("raw", fields);
    } else {
      session.output().refused("raw", answer.status, fields);
    }
    return;
  }
  // The id is padded to eight hexadecimal digits, so 42 prints as 0000002A.
  std::printf("status %02X\nid %08X\ndata %s\n", answer.status, answer.id, data.c_str());
}
