// One frhost run on the host line: the global options, the line (opened
// when the first request goes out), the trace of frames on standard error
// with the password's bytes masked, and the exit status of the run.
// One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "apps/frhost/output.h"
#include "client/host_client.h"
#include "client/requests.h"

// The exit status of frhost.
namespace exitcode {
constexpr int kAccepted = 0;
constexpr int kRefused = 1;
constexpr int kUsage = 2;  // a usage error or bad input: nothing was sent
constexpr int kNoAnswer = 3;
}  // namespace exitcode

struct GlobalOptions {
  std::string port;
  bool haveCashier = false;
  uint8_t cashier = 0;
  bool havePassword = false;
  uint32_t password = 0;
  bool json = false;
  bool trace = false;
  int timeoutMs = 10000;
};

// The trace line of a frame: "> " and the request's bytes, or "< " and
// the answer's, blank-separated, every password masked. `request` is the
// request sent, or the one answered.
std::string traceText(const Bytes& frame, bool sent, const Request& request);

class Session {
 public:
  Session(const GlobalOptions& options, Output* output);

  Output& output() { return *output_; }
  const std::string& port() const { return options_.port; }

  // The credentials of an authenticated command; false (with a message on
  // standard error) when the cashier or the password is not given.
  bool credentials(Credentials* out);

  // Sends the request and waits for its answer. True with *answer for
  // status 0. Otherwise the refusal or the missing answer is shown (for
  // status 37 with the missing storage tag; with the reason of
  // client/refusal_reasons.h, for which the register's state may be read)
  // and false is returned; exit() then gives the exit status.
  bool call(const std::string& step, const Request& request, hostframe::Answer* answer);
  // The same for an answer of any status: true whenever one came (nothing
  // is shown).
  bool exchange(const std::string& step, const Request& request, hostframe::Answer* answer);

  // Shows an answer whose data is not the command's layout; the run ends
  // with kNoAnswer.
  void malformed(const std::string& step, const hostframe::Answer& answer);
  // Input that cannot be sent: the message goes to standard error and the
  // run ends with kUsage.
  void badInput(const std::string& message);
  // Shows a refusal of status `status` and what else to show with it.
  void refusal(const std::string& step, int status, const Fields& fields);

  // The exit status of the run so far: kAccepted until something failed.
  int exit() const { return exit_; }

 private:
  bool openLine();

  GlobalOptions options_;
  Output* output_;
  std::unique_ptr<HostClient> client_;
  Request lastRequest_;  // for the trace of its answer
  int exit_ = exitcode::kAccepted;
};
