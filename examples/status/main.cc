// frstatus PORT: asks the register on the host line PORT for its full
// status and prints the answer.
//
// Exit status: 0 the register answered with its status; 1 it answered with
// a failure code or did not answer; 2 wrong arguments or the line could not
// be opened.
#include <cstdio>
#include <string>

#include "base/result_codes.h"
#include "client/answers.h"
#include "client/host_client.h"
#include "client/requests.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: frstatus PORT\n");
    return 2;
  }
  HostClient client(argv[1]);
  if (!client.open()) {
    std::fprintf(stderr, "frstatus: cannot open %s\n", argv[1]);
    return 2;
  }

  const Request request = fullStatusRequest();
  hostframe::Answer answer;
  const Outcome outcome = client.exchange(request.command, request.data, &answer, 2000);
  if (outcome != Outcome::kAnswered) {
    std::fprintf(stderr, "frstatus: %s\n", outcomeText(outcome));
    return 1;
  }
  if (answer.status != result::kOk) {
    std::fprintf(stderr, "frstatus: status %d, %s\n", answer.status, result::name(answer.status));
    return 1;
  }
  FullStatus status;
  if (!decodeFullStatus(answer.data, &status)) {
    std::fprintf(stderr, "frstatus: the answer is not a status (%zu bytes)\n", answer.data.size());
    return 1;
  }

  std::string flags;
  for (const std::string& name : statusFlagNames(status.flags)) flags += (flags.empty() ? "" : ", ") + name;
  std::printf("factory number: %s\n", status.factoryNumber.c_str());
  std::printf("flags: %s\n", flags.empty() ? "none" : flags.c_str());
  std::printf("registrations: %u of %u\n", unsigned{status.registrations}, unsigned{status.registrationLimit});
  std::printf("shift: %u, receipts %u\n", unsigned{status.shiftNumber}, unsigned{status.receipts});
  std::printf("last document: %lu\n", static_cast<unsigned long>(status.lastDocument));
  std::printf("free space: %lu units of 32 KB\n", static_cast<unsigned long>(status.freeSpace));
  return 0;
}
