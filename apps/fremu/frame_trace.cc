#include "fremu/frame_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/result_codes.h"
#include "client/password_places.h"
#include "core/command_table.h"

namespace {

std::string idText(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", id);
  return text;
}

std::string dataText(const Bytes& data, const std::vector<size_t>& passwords) {
  return data.empty() ? "-" : hexWithoutPasswords(data, passwords);
}

std::string commandText(int command) {
  if (command == HostFrameObserver::kNoCommand) return "-";
  return std::to_string(command) + " \"" + commandName(static_cast<uint32_t>(command)) + "\"";
}

}  // namespace

FrameTrace::~FrameTrace() {
  MutexLock lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
}

bool FrameTrace::open(const std::string& path, std::string* error) {
  // The lines show the tables' records and the answers: for the owner alone.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = std::strerror(errno);
    return false;
  }
  MutexLock lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

std::string FrameTrace::requestLine(const std::string& time, const CoreTransaction& request) {
  const uint8_t code = static_cast<uint8_t>(request.command);
  return time + " request " + commandText(static_cast<int>(request.command)) + " id " + idText(request.id) +
         " data " + dataText(request.data, passwordsInRequest(code, request.data));
}

std::string FrameTrace::answerLine(const std::string& time, const CoreApiResult& answer, int command,
                                   bool repeated, const Bytes& requestData) {
  // The line carries only the status's low byte.
  const uint8_t status = static_cast<uint8_t>(answer.status & 0xFF);
  const std::vector<size_t> passwords =
      command == kNoCommand ? std::vector<size_t>{}
                            : passwordsInAnswer(static_cast<uint8_t>(command), requestData, status, answer.data);
  return time + (repeated ? " answer again " : " answer ") + commandText(command) + " status " +
         std::to_string(status) + " \"" + result::name(status) + "\" id " + idText(answer.id) + " data " +
         dataText(answer.data, passwords);
}

std::string FrameTrace::timeNow() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder is the milliseconds within the second: a count ending in 250 gives ".250". Both
  // parts come from the same reading of the clock, so they belong together.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  struct tm fields = {};
  localtime_r(&seconds, &fields);
  char text[40];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  // n leaves out the NUL, so the milliseconds overwrite it and continue the text directly.
  std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
  return text;
}

void FrameTrace::requestRead(const CoreTransaction& request) {
  const std::string line = requestLine(timeNow(), request);
  MutexLock lock(mutex_);
  lastRequest_ = request;
  append(line);
}

// An answer, also one sent again on ENQ, answers the last request read
// whenever it names a command.
void FrameTrace::answerWritten(const CoreApiResult& answer, int command, bool repeated) {
  const std::string time = timeNow();
  MutexLock lock(mutex_);
  // When the command differs from the last request's, that request's data says nothing about this
  // answer, so empty data is passed instead.
  const bool ofLastRequest = command != kNoCommand && lastRequest_.command == static_cast<uint32_t>(command);
  append(answerLine(time, answer, command, repeated, ofLastRequest ? lastRequest_.data : Bytes()));
}

// One write per line, so that the file never holds half a line of a process
// that was killed; a failed write loses that line and nothing else.
void FrameTrace::append(const std::string& line) {
  // The line end is joined on first so that it goes out in the same write as the text.
  const std::string whole = line + "\n";
  if (fd_ < 0) return;
  size_t done = 0;
  // write may take fewer bytes than asked, in which case the loop goes on with the rest; a signal
  // that interrupts it before any byte is taken only causes another try.
  while (done < whole.size()) {
    const ssize_t n = ::write(fd_, whole.data() + done, whole.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}
