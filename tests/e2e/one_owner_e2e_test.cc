// One owner at a time, with real processes: a host line is one program's
// while it has it open through the client library (a second one is told the
// line is in use and cannot disturb the first one's exchange), and a board
// directory is one fremu's (a second one exits 2 naming the first and
// touches nothing; a killed one never keeps the next one out).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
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

// The board's files with what they are: size, modification time and mode,
// the target of a link.
std::map<std::string, std::string> entriesOf(const std::string& directory) {
  std::map<std::string, std::string> out;
  // Not the paper: the first one's printer may still be taking its start-up slip.
  for (const char* name : {"eeprom", "host", "fremu.lock", "clock", "nv/CASHIERS", "nv/SECTIONS", "nv/DISCOUNTS",
                           "nv/PRINTER_SETTINGS", "sd/V0XD24TX"}) {
    const std::string path = directory + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    std::string what = std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                       std::to_string(st.st_mtim.tv_nsec) + " " + std::to_string(st.st_mode);
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    if (n > 0) what += " -> " + std::string(target, static_cast<size_t>(n));
    out[name] = what;
  }
  return out;
}

TEST(OneFremuOnTheBoard, ASecondFremuExits2NamingTheFirstAndTouchesNothing) {
  TempDir dir;
  RunningRegister first(dir.file("board"), {"--fast"});
  std::string failure;
  ASSERT_TRUE(first.start(&failure)) << failure;
  ASSERT_EQ(first.ask(51), 0);
  const pid_t pid = first.process().processId();
  EXPECT_EQ(readFileText(dir.file("board/fremu.lock")), std::to_string(pid) + "\n");
  const auto before = entriesOf(first.directory());
  ASSERT_TRUE(before.count("host"));

  for (const char* mode : {"", "-c", "-d", "-s"}) {
    std::vector<std::string> args = {"--fast", first.directory()};
    if (*mode) args.push_back(mode);
    const ProgramRun second = runProgramCapturing(FREMU_PATH, args, true);
    EXPECT_EQ(second.status, 2) << mode << ": " << second.output;
    EXPECT_EQ(second.output, "fremu: " + first.directory() + " is in use by fremu process " + std::to_string(pid) + "\n")
        << mode;
    EXPECT_EQ(entriesOf(first.directory()), before) << mode;
  }

  // The first one's line is as it was, also for a program that opens it anew.
  EXPECT_EQ(first.ask(51), 0);
  first.releaseLine();
  const ProgramRun run = frhostRaw51(first.process().hostPath());
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(first.process().terminate(), 0);
  struct stat st;
  EXPECT_NE(::lstat((first.directory() + "/host").c_str(), &st), 0) << "the first one removes DIR/host";
  EXPECT_EQ(readFileText(dir.file("board/fremu.lock")), "") << "and names no owner once it ended";
}

TEST(OneFremuOnTheBoard, AKilledFremuNeverKeepsTheNextOneOut) {
  TempDir dir;
  const std::string board = dir.file("board");
  for (int round = 0; round < 3; ++round) {
    EmulatorProcess emulator(board, {"--fast"});
    ASSERT_TRUE(emulator.launch());
    // DIR/host of the killed one is still there: wait for this one's own.
    ASSERT_TRUE(emulator.waitForOutput("host line ")) << round << ": " << emulator.output();
    HostClient client(emulator.hostPath());
    ASSERT_TRUE(client.open()) << round;
    hostframe::Answer answer;
    ASSERT_EQ(client.exchange(51, {}, &answer, 20000), Outcome::kAnswered) << round;
    EXPECT_EQ(answer.status, 0);
    ::kill(emulator.processId(), SIGKILL);
    EXPECT_EQ(emulator.waitForExit(), 128 + SIGKILL);
  }
}

}  // namespace
