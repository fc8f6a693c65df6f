// The register's configuration and printer over HTTP: each endpoint one
// request (or a read and a write, for a table record) of the client
// library, its answer shaped by frhost's fields.
#include "apps/frhost/describe.h"
#include "apps/frhost/fields_json.h"
#include "apps/frserve/service.h"
#include "base/result_codes.h"
#include "client/answers.h"
#include "client/table_records.h"
#include "client/value_text.h"

namespace {

Reply unauthorized() {
  return {401,
          {{"error", "this request needs an operator: \"cashier\" and \"password\" in its body, or frserve started "
                     "with --cashier N and --password-file FILE or FRSERVE_PASSWORD"}}};
}

Reply malformedAnswer(const std::string& step) {
  return {502, {{"error", "the register's answer to " + step + " is not its layout"}}};
}

bool tableOf(const std::string& path, Table* table) {
  static const std::pair<const char*, Table> kTables[] = {{"/api/tables/cashiers/", Table::kCashiers},
                                                          {"/api/tables/sections/", Table::kSections},
                                                          {"/api/tables/discounts/", Table::kDiscounts}};
  for (const auto& [prefix, t] : kTables) {
    if (path.rfind(prefix, 0) == 0) {
      *table = t;
      return true;
    }
  }
  return false;
}

Fields recordFields(Table table, const Bytes& data, bool* ok) {
  *ok = false;
  if (table == Table::kCashiers) {
    CashierRecord c;
    if (!(*ok = decodeCashier(data, &c))) return {};
    return cashierFields(c);
  }
  if (table == Table::kSections) {
    SectionRecord s;
    if (!(*ok = decodeSection(data, &s))) return {};
    return sectionFields(s);
  }
  DiscountRecord d;
  if (!(*ok = decodeDiscount(data, &d))) return {};
  return discountFields(d);
}

std::string textMember(const Json& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

bool hasMember(const Json& body, const char* name) {
  const auto it = body.find(name);
  return it != body.end() && !it->is_null();
}

// The record read from the register with the body's changes, in its byte
// form. The body's shape was checked (apps/frserve/schema.h).
bool changedRecord(Table table, const Json& body, const Bytes& current, Bytes* out, std::string* error,
                   bool* malformed) {
  *malformed = false;
  const bool haveName = hasMember(body, "name");
  if (table == Table::kCashiers) {
    CashierRecord c;
    if (!decodeCashier(current, &c)) return !(*malformed = true);
    if (haveName) c.name = textMember(body, "name");
    if (hasMember(body, "permissions")) c.permissions = body["permissions"].get<uint16_t>();
    if (hasMember(body, "new_password")) c.password = body["new_password"].get<uint32_t>();
    return encodeCashier(c, out, error);
  }
  if (table == Table::kSections) {
    SectionRecord s;
    if (!decodeSection(current, &s)) return !(*malformed = true);
    if (haveName) s.name = textMember(body, "name");
    return encodeSection(s, out, error);
  }
  DiscountRecord d;
  if (!decodeDiscount(current, &d)) return !(*malformed = true);
  if (haveName) d.name = textMember(body, "name");
  const bool percent = hasMember(body, "percent"), amount = hasMember(body, "amount");
  if (percent && amount) {
    *error = "a discount is a \"percent\" or an \"amount\", not both";
    return false;
  }
  if (percent || amount) {
    Decimal value;
    if (!parseMoney(textMember(body, percent ? "percent" : "amount"), &value, error)) {
      *error = std::string("\"") + (percent ? "percent" : "amount") + "\": " + *error;
      return false;
    }
    d.kind = percent ? 1 : 0;
    d.value = value.mantissa();
  }
  return encodeDiscount(d, out, error);
}

TextStyle styleOf(const Json& body) {
  TextStyle style;
  const std::string align = textMember(body, "align");
  style.alignment = align == "center" ? Alignment::kCenter : align == "right" ? Alignment::kRight : Alignment::kLeft;
  if (hasMember(body, "font")) style.font = body["font"].get<int>();
  if (hasMember(body, "spacing")) style.lineSpacing = body["spacing"].get<int>();
  auto flag = [&body](const char* name) { return hasMember(body, name) && body[name].get<bool>(); };
  style.bold = flag("bold");
  style.inverse = flag("inverse");
  style.doubleSize = flag("double");
  style.cut = flag("cut");
  return style;
}

}  // namespace

bool Service::operatorOf(const Json& body, Credentials* who, Reply* failure) {
  const bool cashier = hasMember(body, "cashier"), password = hasMember(body, "password");
  if (cashier != password) {
    *failure = badInputReply(cashier ? "\"cashier\" needs its \"password\"" : "\"password\" needs its \"cashier\"");
    return false;
  }
  if (cashier) {
    who->cashier = body["cashier"].get<uint8_t>();
    who->password = body["password"].get<uint32_t>();
    return true;
  }
  if (!options_.haveCredentials) {
    *failure = unauthorized();
    return false;
  }
  *who = options_.who;
  return true;
}

Reply Service::factoryNumber() {
  hostframe::Answer answer;
  Reply failure;
  ModelInfo model;
  if (!call("model data", modelDataRequest(), &answer, &failure)) return failure;
  if (!decodeModelData(answer.data, &model)) return malformedAnswer("model data");
  return {200, {{"factory_number", model.factoryNumber}}};
}

Reply Service::readConfiguration(const std::string& path, const std::string& segment) {
  hostframe::Answer answer;
  Reply failure;
  if (path == "/api/factory-number") return factoryNumber();
  if (path == "/api/clock") {
    uint32_t time = 0;
    if (!call("clock", readClockRequest(), &answer, &failure)) return failure;
    if (!decodeClock(answer.data, &time)) return malformedAnswer("clock");
    return acceptedReply({timeField("time", time)});
  }
  if (path == "/api/document") {
    DocumentState state;
    if (!ask("document state", documentStateRequest(), &answer, &failure)) return failure;
    // No document in progress is a state, not a refusal, to a POS asking.
    if (answer.status == result::kNoDocumentInProgress) return acceptedReply(documentStateFields(DocumentState{}));
    if (answer.status != result::kOk) return refusalReply(answer.status, {{"step", "document state"}});
    if (!decodeDocumentState(answer.data, &state)) return malformedAnswer("document state");
    return acceptedReply(documentStateFields(state));
  }
  if (path == "/api/printer/status") {
    // The query's own answer says whether the printer answered; the full
    // status holds the flags it left.
    if (!ask("printer status", printerStatusRequest(), &answer, &failure)) return failure;
    const int code = answer.status;
    FullStatus full;
    if (!call("full status", fullStatusRequest(), &answer, &failure)) return failure;
    if (!decodeFullStatus(answer.data, &full)) return malformedAnswer("full status");
    return {200,
            {{"ready", code == result::kOk},
             {"code", code},
             {"name", result::name(code)},
             {"printer_offline", (full.flags & statusflag::kPrinterOffline) != 0},
             {"paper_near_end", (full.flags & statusflag::kPaperNearEnd) != 0},
             {"paper_out", (full.flags & statusflag::kPaperOut) != 0}}};
  }
  Credentials who;
  if (!operatorOf(Json::object(), &who, &failure)) return failure;
  if (path == "/api/printer") {
    uint8_t width = 0;
    if (!call("printer setting", readPaperWidthRequest(who), &answer, &failure)) return failure;
    if (!decodePaperWidth(answer.data, &width)) return malformedAnswer("printer setting");
    return {200, {{"width", width}}};
  }
  Table table = Table::kCashiers;
  uint64_t number = 0;
  if (!tableOf(path, &table)) return {404, {{"error", "no such endpoint: GET " + path}}};
  if (!parseNumber(segment, 1, 20, &number)) return badInputReply("records are numbered 1 to 20, not \"" + segment + "\"");
  if (!call("table record", readTableRecordRequest(who, table, static_cast<uint8_t>(number)), &answer, &failure)) {
    return failure;
  }
  bool ok = false;
  const Fields fields = recordFields(table, answer.data, &ok);
  return ok ? acceptedReply(fields) : malformedAnswer("table record");
}

Reply Service::writeConfiguration(const std::string& path, const std::string& segment, const Json& body) {
  hostframe::Answer answer;
  Reply failure;
  if (path == "/api/document/cancel") return printed("cancel", cancelDocumentRequest());
  if (path == "/api/print") {
    const Built request = printTextRequest(styleOf(body), textMember(body, "text"));
    if (!request.ok()) return badInputReply(request.error);
    return printed("print", request.request);
  }
  Credentials who;
  if (!operatorOf(body, &who, &failure)) return failure;
  if (path == "/api/factory-number") {
    const Built request = setSerialNumberRequest(who, textMember(body, "factory_number"));
    if (!request.ok()) return badInputReply(request.error);
    if (!call("factory number", request.request, &answer, &failure)) return failure;
    return factoryNumber();
  }
  if (path == "/api/clock") {
    uint32_t time = 0;
    if (!parseLocalTime(textMember(body, "time"), &time)) {
      return badInputReply("\"time\" is not a local time \"YYYY-MM-DD HH:MM:SS\"");
    }
    if (!call("clock", setClockRequest(who, time), &answer, &failure)) return failure;
    if (!decodeClock(answer.data, &time)) return malformedAnswer("clock");
    return acceptedReply({timeField("time", time)});
  }
  if (path == "/api/printer") {
    const uint8_t width = body["width"].get<uint8_t>();
    if (!call("printer setting", setPaperWidthRequest(who, width), &answer, &failure)) return failure;
    return {200, {{"width", width}}};
  }
  Table table = Table::kCashiers;
  uint64_t number = 0;
  if (!tableOf(path, &table)) return {404, {{"error", "no such endpoint: POST " + path}}};
  if (!parseNumber(segment, 1, 20, &number)) return badInputReply("records are numbered 1 to 20, not \"" + segment + "\"");
  const uint8_t n = static_cast<uint8_t>(number);
  if (!call("table record", readTableRecordRequest(who, table, n), &answer, &failure)) return failure;
  Bytes record;
  std::string error;
  bool malformed = false;
  if (!changedRecord(table, body, answer.data, &record, &error, &malformed)) {
    return malformed ? malformedAnswer("table record") : badInputReply(error);
  }
  if (!call("table write", writeTableRecordRequest(who, table, record), &answer, &failure)) return failure;
  bool ok = false;
  const Fields fields = recordFields(table, answer.data, &ok);
  return ok ? acceptedReply(fields) : malformedAnswer("table write");
}
