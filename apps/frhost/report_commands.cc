// The commands that print what the register holds: reports, the control
// tape, copies of stored documents. Their answers carry no data but the
// status (the tape's refusal also says how far it got).
#include "apps/frhost/commands.h"
#include "base/result_codes.h"
#include "client/answers.h"
#include "client/value_text.h"

namespace {

// The result is used as the step name, so it appears in what accepted prints, including the
// "request" value in JSON.
const char* reportName(ReportType type) {
  switch (type) {
    case ReportType::kX:
      return "report x";
    case ReportType::kSinceRegistration:
      return "report since-registration";
    case ReportType::kGross:
      return "report gross";
    case ReportType::kDepartments:
      return "report departments";
    case ReportType::kPeriod:
      return "report period";
    case ReportType::kShifts:
      return "report shifts";
  }
  return "report";
}

// Shared by the commands whose success carries no fields: the empty list makes Output print "ok"
// for people. When call returns false, nothing is printed here.
void printed(Session& session, const std::string& step, const Request& request) {
  hostframe::Answer answer;
  if (session.call(step, request, &answer)) session.output().accepted(step, {});
}

}  // namespace

void runReport(Session& session, ReportType type) {
  Credentials who;
  if (!session.credentials(&who)) return;
  printed(session, reportName(type), reportRequest(who, type));
}

void runPeriodReport(Session& session, const std::string& from, const std::string& to) {
  uint32_t start = 0, end = 0;
  // Pairs each text with the variable it fills, so both bounds get the same check and the first
  // bad one is the one named. This runs before the credentials are fetched, so a mistyped date
  // ends the command early.
  for (const auto& [text, out] : {std::make_pair(&from, &start), std::make_pair(&to, &end)}) {
    if (!parseLocalTime(*text, out)) {
      return session.badInput("\"" + *text + "\" is not a local time YYYY-MM-DD or \"YYYY-MM-DD HH:MM:SS\"");
    }
  }
  Credentials who;
  if (!session.credentials(&who)) return;
  printed(session, reportName(ReportType::kPeriod), periodReportRequest(who, start, end));
}

void runShiftsReport(Session& session, const std::string& first, const std::string& last) {
  uint64_t a = 0, b = 0;
  // The upper limit of 65535 is what makes the casts to uint16_t below lossless; widening it would
  // let numbers wrap.
  if (!parseNumber(first, 1, 65535, &a) || !parseNumber(last, 1, 65535, &b)) {
    return session.badInput("shift numbers are 1 to 65535, not \"" + first + "\" \"" + last + "\"");
  }
  Credentials who;
  if (!session.credentials(&who)) return;
  printed(session, reportName(ReportType::kShifts),
          shiftsReportRequest(who, static_cast<uint16_t>(a), static_cast<uint16_t>(b)));
}

void runTape(Session& session, const std::string& from) {
  uint64_t start = 0;
  // An empty argument skips parsing and leaves start at 0, a value that typed input cannot give
  // because the range begins at 1.
  if (!from.empty() && !parseNumber(from, 1, 0xFFFFFFFFull, &start)) {
    return session.badInput("\"" + from + "\" is not a document number");
  }
  Credentials who;
  if (!session.credentials(&who)) return;
  hostframe::Answer answer;
  // Uses exchange where the other commands go through call, because a refused tape has data that
  // must be decoded here before the refusal is shown.
  if (!session.exchange("tape", controlTapeRequest(who, static_cast<uint32_t>(start)), &answer)) return;
  if (answer.status == result::kOk) return session.output().accepted("tape", {});
  // A tape stopped part way says which receipt it listed last, so that the
  // listing can go on from the next one (tape N).
  Fields fields;
  uint32_t last = 0;
  // The field is added just when the data decodes, so a refusal without a usable number is still
  // reported, with no fields. If the last listed document is 41, the listing goes on with tape 42.
  if (decodeLastListedDocument(answer.data, &last)) fields.push_back(numberField("last listed document", last));
  session.refusal("tape", answer.status, fields);
}

void runCopy(Session& session, const std::string& documentNumber) {
  uint64_t number = 0;
  // The limit matches uint32_t, so the cast in the request below loses nothing.
  if (!parseNumber(documentNumber, 1, 0xFFFFFFFFull, &number)) {
    return session.badInput("\"" + documentNumber + "\" is not a document number");
  }
  Credentials who;
  if (!session.credentials(&who)) return;
  printed(session, "copy", documentCopyRequest(who, static_cast<uint32_t>(number)));
}
