// The frame log of fremu --trace: one line for each host request read and
// each answer written, appended to a file as it happens, each line written
// whole in one call so that a killed fremu leaves only whole lines.
//
//   TIME request CODE "NAME" id ID data HEX
//   TIME answer CODE "NAME" status STATUS "RESULT" id ID data HEX
//   TIME answer again CODE "NAME" status ...   (the last answer sent again on ENQ)
//
// TIME is the computer's local time "YYYY-MM-DD HH:MM:SS.mmm" (not the
// emulated clock of --clock). CODE and NAME are the command's (core/
// command_table.h; "unknown" for a code the register does not know); an
// answer to a frame that could not be read has "-" for both. STATUS is the
// status byte and RESULT its name (base/result_codes.h). ID is the
// transaction id in eight hexadecimal digits, HEX the data bytes ("-" for
// none), with every password (the credentials', a cashier record's:
// client/password_places.h) shown as "**" per byte.
//
// Threads: the host thread calls it; the file and the request remembered
// for its answer are kept under a lock of their own, so any thread may.
#pragma once

#include <string>

#include "base/mutex.h"
#include "link/frame_observer.h"

class FrameTrace : public HostFrameObserver {
 public:
  FrameTrace() = default;
  ~FrameTrace() override;
  FrameTrace(const FrameTrace&) = delete;
  FrameTrace& operator=(const FrameTrace&) = delete;

  // Opens the file for appending, creating it when needed. False, with the
  // reason in *error, when it cannot.
  bool open(const std::string& path, std::string* error);

  void requestRead(const CoreTransaction& request) override;
  void answerWritten(const CoreApiResult& answer, int command, bool repeated) override;

  // The lines as written, for a time text, without the line end.
  static std::string requestLine(const std::string& time, const CoreTransaction& request);
  // `requestData`: the data of the request answered, where the passwords
  // of a cashier record answered are found.
  static std::string answerLine(const std::string& time, const CoreApiResult& answer, int command, bool repeated,
                                const Bytes& requestData);
  // The computer's local time now, as TIME above.
  static std::string timeNow();

 private:
  void append(const std::string& line) REQUIRES(mutex_);

  Mutex mutex_;
  int fd_ GUARDED_BY(mutex_) = -1;
  CoreTransaction lastRequest_ GUARDED_BY(mutex_);
};
