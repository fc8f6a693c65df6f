#include "fremu/frame_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/result_codes.h"
#include "core/command_table.h"
#include "encoding/hex.h"

namespace {

constexpr size_t kPasswordFrom = 1;
constexpr size_t kPasswordTo = 5;  // one past its last byte

std::string idText(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", id);
  return text;
}

std::string dataText(const Bytes& data, bool hidePassword) {
  if (data.empty()) return "-";
  if (!hidePassword) return toHex(data);
  std::string text;
  for (size_t i = 0; i < data.size(); ++i) {
    text += i >= kPasswordFrom && i < kPasswordTo ? "**" : toHex(Bytes{data[i]});
  }
  return text;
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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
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
  const CommandInfo* info = findCommand(request.command);
  return time + " request " + commandText(static_cast<int>(request.command)) + " id " + idText(request.id) +
         " data " + dataText(request.data, info != nullptr && info->cashier);
}

std::string FrameTrace::answerLine(const std::string& time, const CoreApiResult& answer, int command,
                                   bool repeated) {
  // The line carries only the status's low byte.
  const int status = answer.status & 0xFF;
  return time + (repeated ? " answer again " : " answer ") + commandText(command) + " status " +
         std::to_string(status) + " \"" + result::name(status) + "\" id " + idText(answer.id) + " data " +
         dataText(answer.data, false);
}

std::string FrameTrace::timeNow() {
  const auto now = std::chrono::system_clock::now();
  const time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  struct tm fields = {};
  localtime_r(&seconds, &fields);
  char text[40];
  const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
  return text;
}

void FrameTrace::requestRead(const CoreTransaction& request) { append(requestLine(timeNow(), request)); }

void FrameTrace::answerWritten(const CoreApiResult& answer, int command, bool repeated) {
  append(answerLine(timeNow(), answer, command, repeated));
}

// One write per line, so that the file never holds half a line of a process
// that was killed; a failed write loses that line and nothing else.
void FrameTrace::append(const std::string& line) {
  const std::string whole = line + "\n";
  MutexLock lock(mutex_);
  if (fd_ < 0) return;
  size_t done = 0;
  while (done < whole.size()) {
    const ssize_t n = ::write(fd_, whole.data() + done, whole.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}
