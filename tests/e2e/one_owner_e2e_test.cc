// One owner at a time, with real processes: a host line is one program's
// while it has it open through the client library (a second one is told the
// line is in use and cannot disturb the first one's exchange), and a board
// directory is one fremu's (a second one exits 2 naming the first and
// touches nothing; a killed one never keeps the next one out).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "client/host_client.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

namespace {

bool waitForFileText(const std::string& path, const std::string& text, int timeoutMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (readFileText(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

size_t countOf(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The id of the next answer frame on the line; 0 when none came whole.
uint32_t nextAnswerId(HostClient& client) {
  hostframe::Answer answer;
  if (!hostframe::decodeAnswer(client.readFrame(20000), &answer)) return 0;
  return answer.id;
}

ProgramRun frhostRaw51(const std::string& line) {
  return runProgramCapturing(FRHOST_PATH, {"--port", line, "--timeout", "2000", "raw", "51"}, true);
}

// A process of its own that holds the line through the client library
// until it is killed.
class LineHolder {
 public:
  explicit LineHolder(const std::string& line) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      HostClient client(line);
      const char said = client.open() ? 'y' : 'n';
      (void)!::write(ready[1], &said, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    holding_ = pid_ > 0 && ::read(ready[0], &said, 1) == 1 && said == 'y';
    ::close(ready[0]);
  }
  ~LineHolder() { kill(); }

  bool holding() const { return holding_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

TEST(OneProgramOnTheLine, FrhostBesideTheHolderIsRefusedAndTheHoldersAnswersStay) {
  TempDir dir;
  const std::string frames = dir.file("frames");
  EmulatorProcess emulator(dir.file("board"), {"--fast", "--trace", frames});
  ASSERT_TRUE(emulator.start()) << emulator.output();
  HostClient holder(emulator.hostPath());
  ASSERT_TRUE(holder.open());

  ASSERT_TRUE(holder.sendRaw(hostframe::encodeRequest(51, 0x1111, {})));
  // Written by the register: from here the answer is on its way to the holder.
  ASSERT_TRUE(waitForFileText(frames, "id 00001111 data 000005"));
  const ProgramRun run = frhostRaw51(emulator.hostPath());
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.output, "frhost: " + emulator.hostPath() + ": line in use by another program\n");

  // Carried after frhost's try, so the relay has seen it by then.
  ASSERT_TRUE(holder.sendRaw(hostframe::encodeRequest(51, 0x2222, {})));
  EXPECT_EQ(nextAnswerId(holder), 0x1111u) << "the answer waiting for the holder was dropped";
  EXPECT_EQ(nextAnswerId(holder), 0x2222u);
  EXPECT_EQ(countOf(readFileText(frames), " request "), 2u) << "frhost sent nothing";
}

TEST(OneProgramOnTheLine, TheLineIsFreeOnceItsHolderClosesItOrDies) {
  TempDir dir;
  EmulatorProcess emulator(dir.file("board"), {"--fast"});
  ASSERT_TRUE(emulator.start()) << emulator.output();
  {
    HostClient holder(emulator.hostPath());
    ASSERT_TRUE(holder.open());
    EXPECT_EQ(frhostRaw51(emulator.hostPath()).status, 3);
    holder.close();
    const ProgramRun run = frhostRaw51(emulator.hostPath());
    EXPECT_EQ(run.status, 0) << run.output;
  }
  LineHolder other(emulator.hostPath());
  ASSERT_TRUE(other.holding());
  HostClient second(emulator.hostPath());
  EXPECT_FALSE(second.open());
  EXPECT_TRUE(second.lineInUse());
  other.kill();
  EXPECT_TRUE(second.open()) << "the kernel drops a dead holder's claim";
  EXPECT_FALSE(second.lineInUse());
  second.close();
  const ProgramRun run = frhostRaw51(emulator.hostPath());
  EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
