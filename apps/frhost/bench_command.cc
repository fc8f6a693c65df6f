// frhost bench: the round trips of the host line, timed from the request's
// first byte out to the answer's last byte in, and the emulator's resident
// memory around them. Long runs show their progress on a terminal
// (apps/progress/progress.h).
#include <chrono>

#include "apps/frhost/commands.h"
#include "apps/frhost/round_trips.h"
#include "apps/progress/progress.h"

namespace {

struct Measured {
  const char* step;
  Request request;
};

Fields memoryFields(const ResidentMemory& memory) {
  return {numberField("peak resident kB", memory.peakKb), numberField("resident kB", memory.nowKb)};
}

}  // namespace

void runBench(Session& session, const BenchArgs& args) {
  const pid_t emulator = args.pid > 0 ? static_cast<pid_t>(args.pid) : findEmulator(session.port());
  ResidentMemory before, after;
  const bool measured = readResidentMemory(emulator, &before);

  // One link-level command, answered on the host thread, and two that go
  // through the queue to the main loop.
  const Measured commands[] = {{"51 firmware version", firmwareVersionRequest()},
                               {"3 clock", readClockRequest()},
                               {"54 shift counters", shiftCountersRequest()}};
  std::vector<Fields> results;
  const uint64_t total = args.count * (sizeof commands / sizeof commands[0]);
  Progress progress("frhost bench", total, "round trips");
  uint64_t done = 0;
  for (const Measured& m : commands) {
    std::vector<uint64_t> trips;
    trips.reserve(args.count);
    for (uint64_t i = 0; i < args.count; ++i) {
      hostframe::Answer answer;
      const auto start = std::chrono::steady_clock::now();
      progress.update(done, start);
      if (!session.exchange(m.step, m.request, &answer)) {
        return progress.finish("stopped after " + std::to_string(done) + " of " + std::to_string(total) +
                               " round trips");
      }
      const auto end = std::chrono::steady_clock::now();
      trips.push_back(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(end - start).count()));
      ++done;
    }
    const RoundTripFigures f = figuresOf(std::move(trips));
    results.push_back({textField("command", m.step), numberField("round trips", f.count),
                       numberField("median us", f.medianUs), numberField("p99 us", f.p99Us),
                       numberField("max us", f.maxUs)});
  }
  Fields fields = {groupsField("round trips", results)};
  if (measured && readResidentMemory(emulator, &after)) {
    fields.push_back(numberField("emulator pid", static_cast<uint64_t>(emulator)));
    fields.push_back(groupField("emulator before", memoryFields(before)));
    fields.push_back(groupField("emulator after", memoryFields(after)));
  } else {
    session.output().note("the emulator's memory is not known: give --pid");
  }
  session.output().accepted("bench", fields);
  progress.finish(std::to_string(done) + " round trips in " + secondsText(progress.secondsSinceStart()));
}
