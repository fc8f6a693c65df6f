/*
 * Runs requests to the register over one host line, opened at the first request and then kept, and
 * gives the run its exit status. call() builds on exchange(), which opens the line, remembers the
 * request for the trace and waits for the answer; a status other than 0 is then explained and
 * shown by refusal(). Failures overwrite exit_ and successes leave it alone, so the run ends with
 * the status of its latest failure.
 */
#include "apps/frhost/session.h"

#include <cstdio>

#include "apps/frhost/describe.h"
#include "base/result_codes.h"
#include "client/answers.h"
#include "client/password_places.h"
#include "encoding/hex.h"

std::string traceText(const Bytes& frame, bool sent, const Request& request) {
  // Request frame: 04 | LEN (2) | command | id (4) | data | CRC (2).
  // Answer frame:  04 | LEN (2) | status | id (4) | data | CRC (2).
  constexpr size_t kDataAt = 8;
  std::vector<size_t> inFrame;
  // Ten bytes are the least frame, 8 before the data and 2 of CRC; with fewer, the data's end
  // would come before its start.
  if (frame.size() >= kDataAt + 2 && frame[0] == hostframe::kStart) {
    const Bytes data(frame.begin() + kDataAt, frame.end() - 2);
    const std::vector<size_t> inData = sent ? passwordsInRequest(request.command, data)
                                            : passwordsInAnswer(request.command, request.data, frame[3], data);
    // Positions within the data become positions in the frame: a password at data offset 0 is
    // masked from frame offset 8.
    for (size_t at : inData) inFrame.push_back(kDataAt + at);
  }
  return (sent ? "> " : "< ") + hexWithoutPasswords(frame, inFrame, " ");
}

Session::Session(const GlobalOptions& options, Output* output) : options_(options), output_(output) {}

bool Session::credentials(Credentials* out) {
  if (!options_.haveCashier) {
    std::fprintf(stderr, "frhost: this command needs a cashier: --cashier N or FRHOST_CASHIER\n");
    exit_ = exitcode::kUsage;
    return false;
  }
  if (!options_.havePassword) {
    std::fprintf(stderr, "frhost: this command needs the cashier's password: FRHOST_PASSWORD, --password N, "
                         "or a terminal to type it on\n");
    exit_ = exitcode::kUsage;
    return false;
  }
  out->cashier = options_.cashier;
  out->password = options_.password;
  return true;
}

bool Session::openLine() {
  if (client_) return true;
  if (options_.port.empty()) {
    std::fprintf(stderr, "frhost: no line to the register: --port PATH or FRHOST_PORT\n");
    exit_ = exitcode::kUsage;
    return false;
  }
  // Held locally until open() succeeds: a failed open leaves client_ empty, and the next request
  // tries the line again.
  auto client = std::make_unique<HostClient>(options_.port);
  if (!client->open()) {
    if (client->lineInUse()) {
      std::fprintf(stderr, "frhost: %s: line in use by another program\n", options_.port.c_str());
    } else {
      std::fprintf(stderr, "frhost: cannot open %s\n", options_.port.c_str());
    }
    exit_ = exitcode::kNoAnswer;
    return false;
  }
  if (options_.trace) {
    // Reads lastRequest_ when a frame is traced, so that must be set before each exchange. The
    // callback also keeps this Session's address, which must not change while client_ lives.
    client->setTrace([this](bool sent, const Bytes& frame) {
      std::fprintf(stderr, "%s\n", traceText(frame, sent, lastRequest_).c_str());
      std::fflush(stderr);
    });
  }
  client_ = std::move(client);
  return true;
}

bool Session::exchange(const std::string& step, const Request& request, hostframe::Answer* answer) {
  // Checked before the line is opened, so a request that is too long is never sent.
  if (request.data.size() > kMaxRequestData) {
    std::fprintf(stderr, "frhost: %s: %zu bytes of data do not fit a frame (at most %zu)\n", step.c_str(),
                 request.data.size(), kMaxRequestData);
    exit_ = exitcode::kUsage;
    return false;
  }
  if (!openLine()) return false;
  lastRequest_ = request;
  const Outcome outcome = client_->exchange(request.command, request.data, answer, options_.timeoutMs);
  if (outcome == Outcome::kAnswered) return true;
  output_->noAnswer(step, outcome);
  exit_ = exitcode::kNoAnswer;
  return false;
}

bool Session::call(const std::string& step, const Request& request, hostframe::Answer* answer) {
  if (!exchange(step, request, answer)) return false;
  if (answer->status == result::kOk) return true;
  Fields fields;
  uint16_t missing = 0;
  if (answer->status == result::kRequiredDataMissing && decodeMissingTag(answer->data, &missing)) {
    fields.push_back(textField("missing", storageTagText(missing)));
  }
  // The register's state that explains the refusal is read now, before a
  // refused document is cancelled.
  const RefusalReason why = explainRefusal(request, answer->status, [this](const Request& r, hostframe::Answer* a) {
    // These reads go to the client directly: one that fails shows nothing and leaves exit_ alone,
    // where exchange() would report a missing answer. lastRequest_ is still set, as the trace
    // masks by it.
    lastRequest_ = r;
    return client_->exchange(r.command, r.data, a, options_.timeoutMs) == Outcome::kAnswered;
  });
  for (const Field& f : refusalReasonFields(why, true, output_->json())) fields.push_back(f);
  refusal(step, answer->status, fields);
  return false;
}

void Session::refusal(const std::string& step, int status, const Fields& fields) {
  output_->refused(step, status, fields);
  exit_ = exitcode::kRefused;
}

void Session::malformed(const std::string& step, const hostframe::Answer& answer) {
  output_->malformed(step, answer.status, answer.data);
  exit_ = exitcode::kNoAnswer;
}

void Session::badInput(const std::string& message) {
  std::fprintf(stderr, "frhost: %s\n", message.c_str());
  exit_ = exitcode::kUsage;
}
