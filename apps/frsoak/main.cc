// frsoak: the protocol soak of a running register, from the host's side.
//
//   frsoak PORT N [SEED] [--password P]
//
// Registers the register when it is not registered yet (factory number,
// registration, an open shift) as the service cashier 20 with password P
// (default 30), then sends N requests (apps/frsoak/soak_requests.h) and
// checks every byte that comes back: each answer a well-formed frame with a
// defined result code, the answer each request must get (its id, the link
// code of a broken frame, the last answer again for each ENQ), nothing
// missing and nothing more. Each finding is a line; the last line sums up
// the requests by kind, the answers by code and the findings. Exit status 0
// without findings, 1 with any, 2 for a usage error or a line that cannot be
// opened. On a terminal, standard error shows how far the requests are.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <thread>

#include "apps/frsoak/answer_line.h"
#include "apps/frsoak/soak_requests.h"
#include "apps/progress/progress.h"
#include "base/result_codes.h"
#include "client/host_client.h"
#include "client/requests.h"
#include "encoding/coding.h"
#include "encoding/hex.h"

namespace {

constexpr int kAnswerTimeoutMs = 20000;
constexpr int kPieceGapMs = 30;
constexpr size_t kFindingsShown = 30;

struct Tally {
  std::map<std::string, unsigned long> kinds;
  std::map<int, unsigned long> codes;
  std::map<std::string, unsigned long> findings;
  unsigned long shown = 0;

  void finding(unsigned long request, const SoakRequest& r, const std::string& what, const Bytes& got) {
    ++findings[what];
    if (shown++ >= kFindingsShown) return;
    std::printf("finding: request %lu (%s): %s; sent %s; got %s\n", request, r.kind, what.c_str(),
                toHex(r.first).substr(0, 120).c_str(), got.empty() ? "nothing" : toHex(got).substr(0, 120).c_str());
  }
  unsigned long total() const {
    unsigned long n = 0;
    for (const auto& entry : findings) n += entry.second;
    return n;
  }
};

bool ok(HostClient& client, const Request& request, hostframe::Answer* answer = nullptr) {
  hostframe::Answer got;
  const bool answered = client.exchange(request.command, request.data, &got) == Outcome::kAnswered;
  if (answer) *answer = got;
  return answered && got.status == 0;
}

// A register that can make documents: its factory number, a registration
// and an open shift, where they are missing.
bool prepare(const std::string& port, const Credentials& service) {
  HostClient client(port);
  if (!client.open()) return false;
  // The full status needs the factory number; one already set answers 24.
  ok(client, setSerialNumberRequest(service, "0123456789").request);
  hostframe::Answer status;
  if (!ok(client, fullStatusRequest(), &status) || status.data.size() < 12) return false;
  uint16_t flags = decodeFixed16(&status.data[10]);
  if (!(flags & 0x0002)) {
    const RegistrationRequests requests = registrationRequests(soakRegistration("0001012345"));
    if (!ok(client, beginDocumentRequest(command::kBeginFiscalization, service).request)) return false;
    for (const Request& item : requests.items) {
      if (!ok(client, item)) return false;
    }
    if (!ok(client, requests.finish)) return false;
    if (!ok(client, fullStatusRequest(), &status)) return false;
    flags = decodeFixed16(&status.data[10]);
  }
  if (!(flags & 0x0008)) {
    if (!ok(client, beginDocumentRequest(command::kBeginShiftOpen, service).request)) return false;
    if (!ok(client, finishDocumentRequest(command::kFinishShiftOpen))) return false;
  }
  client.close();
  return true;
}

bool definedStatus(uint8_t status) { return std::string(result::name(status)) != "unknown"; }

}  // namespace

int main(int argc, char** argv) {
  std::string port;
  unsigned long requests = 0;
  uint32_t seed = static_cast<uint32_t>(time(nullptr));
  Credentials service{20, 30};
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--password" && i + 1 < argc) {
      service.password = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (positional == 0) {
      port = arg;
      ++positional;
    } else if (positional == 1) {
      requests = std::strtoul(arg.c_str(), nullptr, 10);
      ++positional;
    } else if (positional == 2) {
      seed = static_cast<uint32_t>(std::strtoul(arg.c_str(), nullptr, 10));
      ++positional;
    } else {
      positional = -1;
    }
  }
  if (positional < 2 || requests == 0) {
    std::fprintf(stderr, "usage: frsoak PORT N [SEED] [--password P]\n");
    return 2;
  }
  if (!prepare(port, service)) {
    std::fprintf(stderr, "frsoak: the register on %s could not be registered or its shift opened\n", port.c_str());
    return 2;
  }
  AnswerLine line(port);
  if (!line.open()) {
    std::fprintf(stderr, "frsoak: cannot open %s\n", port.c_str());
    return 2;
  }

  SoakRequests generator(seed, service);
  Tally tally;
  Bytes lastAnswer;  // the frame an ENQ must bring again
  bool closed = false;
  unsigned long sent = 0;
  // Progress on a terminal only: the summary is the last line of standard
  // output, which the soak script reads.
  Progress progress("frsoak", requests, "requests");
  for (; sent < requests && !closed; ++sent) {
    progress.update(sent);
    const SoakRequest r = generator.next();
    ++tally.kinds[r.kind];
    const Bytes stray = line.drain(0);
    if (!stray.empty()) tally.finding(sent, r, "bytes no request asked for", stray);
    line.write(r.first);
    if (!r.second.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kPieceGapMs));
      line.write(r.second);
    }
    const int answers = (r.expect == SoakRequest::Expect::kResends ? 0 : 1) + r.resends;
    for (int i = 0; i < answers; ++i) {
      Bytes frame;
      hostframe::Answer answer;
      const AnswerLine::Read read = line.readAnswer(kAnswerTimeoutMs, &frame, &answer);
      if (read == AnswerLine::Read::kClosed) {
        tally.finding(sent, r, "the line closed", frame);
        closed = true;
        break;
      }
      if (read == AnswerLine::Read::kNothing) {
        tally.finding(sent, r, "no answer", frame);
        break;
      }
      if (read == AnswerLine::Read::kMalformed) {
        tally.finding(sent, r, "a malformed answer", concat({frame, line.drain(200)}));
        break;
      }
      ++tally.codes[answer.status];
      if (!definedStatus(answer.status)) tally.finding(sent, r, "an undefined result code", frame);
      const bool resend = r.expect == SoakRequest::Expect::kResends || i > 0;
      if (resend) {
        if (frame != lastAnswer) tally.finding(sent, r, "ENQ did not bring the last answer again", frame);
      } else if (r.expect == SoakRequest::Expect::kLinkCode) {
        if (answer.status != r.linkCode || answer.id != 0) tally.finding(sent, r, "not the link code", frame);
      } else {
        const bool linkFailure =
            answer.id == 0 && (answer.status == result::kLinkNoResult || answer.status == result::kLinkLength);
        const bool itsId = r.id == 0 ? answer.id != 0 : answer.id == r.id;
        if (!itsId && !linkFailure) tally.finding(sent, r, "an answer with another id", frame);
        generator.noteAnswer(r.command, answer.status, answer.data);
      }
      lastAnswer = frame;
    }
  }

  std::string kinds, codes, findings;
  for (const auto& [kind, n] : tally.kinds) kinds += (kinds.empty() ? "" : ", ") + kind + " " + std::to_string(n);
  for (const auto& [code, n] : tally.codes)
    codes += (codes.empty() ? "" : " ") + std::to_string(code) + ":" + std::to_string(n);
  for (const auto& [what, n] : tally.findings) findings += ", " + what + " " + std::to_string(n);
  std::printf("frsoak: %lu requests sent (seed %u; %s); answers by code %s; %lu findings%s\n", sent, seed,
              kinds.c_str(), codes.c_str(), tally.total(), findings.c_str());
  return tally.total() == 0 ? 0 : 1;
}
