// The host line of a running fremu, byte for byte.
#include <dirent.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

#include <gtest/gtest.h>

#include "board/emulated_board.h"
#include "client/host_client.h"
#include "base/sleep.h"
#include "encoding/coding.h"
#include "link/host_frame.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test gets a fresh board directory, a started fremu on it and an open client on its host
// line. A fatal failure in SetUp keeps the test body from running, so the tests use emulator_ and
// client_ without checking them.
class HostLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emulator_ = std::make_unique<EmulatorProcess>(dir_.file("board"));
    ASSERT_TRUE(emulator_->start()) << emulator_->output();
    client_ = std::make_unique<HostClient>(emulator_->hostPath());
    ASSERT_TRUE(client_->open());
  }

  // A failed exchange is recorded but does not stop the test; the caller then gets the answer as
  // it stood, so its own checks usually fail too.
  hostframe::Answer ask(uint8_t command, uint32_t id, const Bytes& data = {}) {
    hostframe::Answer answer;
    EXPECT_TRUE(client_->request(command, id, data, &answer)) << "command " << int(command);
    return answer;
  }

  // Members are destroyed in reverse order: the client goes first, then the emulator, and the
  // directory both depend on last. Keep dir_ at the top.
  TempDir dir_;
  std::unique_ptr<EmulatorProcess> emulator_;
  std::unique_ptr<HostClient> client_;
};

TEST_F(HostLineTest, EnqBeforeAnyAnswer) {
  ASSERT_TRUE(client_->sendRaw({0x05}));
  // With no earlier answer to resend, the device sends a bare one: start byte 04, length 0005 low
  // byte first, status 0x11, a four-byte id of zero and two check bytes. The length counts status
  // and id, 1 + 4.
  EXPECT_EQ((Bytes{0x04, 0x05, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x62, 0x26}), client_->readFrame());
}

TEST_F(HostLineTest, FirmwareVersionWithId1ByteForByte) {
  ASSERT_TRUE(client_->sendRaw({0x04, 0x05, 0x00, 0x33, 0x01, 0x00, 0x00, 0x00, 0xE1, 0x1C}));
  // Length 8 is the status, the four id bytes and the three data bytes 00 00 05; the start, length
  // and check bytes are not counted.
  EXPECT_EQ((Bytes{0x04, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0xB6, 0x43}),
            client_->readFrame());
}

TEST_F(HostLineTest, UnknownCodesAnswer10WithTheRequestsId) {
  for (uint8_t code : {5, 23, 0, 250}) {
    // The id differs for each code, 0x0BADC0E3 for code 5, so an answer left from the previous
    // round cannot pass for this one.
    hostframe::Answer answer = ask(code, 0x0BADC0DE + code, {1, 2, 3});
    EXPECT_EQ(10, answer.status) << int(code);
    EXPECT_EQ(0x0BADC0DEu + code, answer.id);
    EXPECT_TRUE(answer.data.empty());
  }
}

TEST_F(HostLineTest, RequestWithoutIdGetsOneFromTheDevice) {
  hostframe::Answer first = ask(51, 0), second = ask(51, 0);
  EXPECT_NE(0u, first.id);
  EXPECT_NE(first.id, second.id);
  EXPECT_EQ((Bytes{0, 0, 5}), first.data);
}

TEST_F(HostLineTest, FlippedPayloadBitAnswers9WithIdZero) {
  Bytes frame = hostframe::encodeRequest(51, 1, {});
  // Byte 5 follows the start byte, two length bytes, the command and the first id byte. The flip
  // turns id 1 into 0x101, and the answer must repeat neither.
  frame[5] ^= 0x01;
  ASSERT_TRUE(client_->sendRaw(frame));
  hostframe::Answer answer;
  ASSERT_TRUE(hostframe::decodeAnswer(client_->readFrame(), &answer));
  EXPECT_EQ(9, answer.status);
  EXPECT_EQ(0u, answer.id);
}

TEST_F(HostLineTest, LengthOver1024Answers11AndTheBytesAreSkipped) {
  // The length bytes 01 04 read low byte first as 0x0401 = 1025, one more than allowed. The 33 and
  // 00 after them must be dropped as stray bytes, not run as command 51.
  ASSERT_TRUE(client_->sendRaw({0x04, 0x01, 0x04, 0x33, 0x00}));
  hostframe::Answer answer;
  ASSERT_TRUE(hostframe::decodeAnswer(client_->readFrame(), &answer));
  EXPECT_EQ(11, answer.status);
  EXPECT_EQ(0u, answer.id);
  EXPECT_TRUE(emulator_->waitForOutput("read 117 0104 1025\n"));
  EXPECT_TRUE(emulator_->waitForOutput("<< 33 "));
  EXPECT_TRUE(emulator_->waitForOutput("<< 0 "));
  // The line is usable again at once.
  EXPECT_EQ((Bytes{0, 0, 5}), ask(51, 2).data);
}

TEST_F(HostLineTest, IdleBytesAreReportedAndEnqResendsTheLastAnswer) {
  const hostframe::Answer version = ask(51, 0x11223344);
  ASSERT_TRUE(client_->sendRaw({0x00, 0xFF, 0x05}));
  hostframe::Answer resent;
  ASSERT_TRUE(hostframe::decodeAnswer(client_->readFrame(), &resent));
  EXPECT_EQ(0x11223344u, resent.id);
  EXPECT_EQ(version.data, resent.data);
  // ENQ is the last byte sent, so once its report is there the reports of 00 and FF should be too,
  // and one copy of the output serves for comparing their order.
  ASSERT_TRUE(emulator_->waitForOutput("<< 5 "));
  const std::string out = emulator_->output();
  const size_t zero = out.find("<< 0 "), ff = out.find("<< ff "), enq = out.find("<< 5 ");
  ASSERT_NE(std::string::npos, zero);
  ASSERT_NE(std::string::npos, ff);
  EXPECT_LT(zero, ff);
  EXPECT_LT(ff, enq);
}

TEST_F(HostLineTest, TheLineSurvivesTheHostClosingAndReopeningIt) {
  EXPECT_EQ(0, ask(51, 1).status);
  client_->close();
  client_ = std::make_unique<HostClient>(emulator_->hostPath());
  ASSERT_TRUE(client_->open());
  // Id 2 tells this answer from the one given before the line was closed.
  hostframe::Answer answer = ask(51, 2);
  EXPECT_EQ(0, answer.status);
  EXPECT_EQ(2u, answer.id);
}

TEST_F(HostLineTest, AnAnswerLeftOnTheLineIsNotTakenForTheNextOne) {
  ASSERT_TRUE(client_->sendRaw(hostframe::encodeRequest(197, 9, {})));
  client_->close();  // gone before the answer arrives
  // Gives the register time to put the answer to id 9 on the line, so that frhost opens a line
  // with a stale answer waiting.
  sleepMs(500);
  ProgramRun run = runProgramCapturing(FRHOST_PATH, {"--port", emulator_->hostPath(), "raw", "51"});
  EXPECT_EQ(0, run.status);
  EXPECT_NE(std::string::npos, run.output.find("data 000005\n")) << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("id 00000009\n")) << run.output;
}

TEST_F(HostLineTest, FrhostSendsOneRawRequest) {
  client_->close();  // the line is one program's at a time
  ProgramRun run = runProgramCapturing(FRHOST_PATH, {"--port", emulator_->hostPath(), "raw", "51"});
  EXPECT_EQ(0, run.status);
  EXPECT_NE(std::string::npos, run.output.find("status 00\n")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("data 000005\n")) << run.output;
  run = runProgramCapturing(FRHOST_PATH, {"--port", emulator_->hostPath(), "raw", "23", "0102"});
  EXPECT_EQ(0, run.status);
  // Status 0A is code 10 in hexadecimal. frhost still exits 0, since its exit status tells whether
  // an answer came and not what the answer says.
  EXPECT_NE(std::string::npos, run.output.find("status 0A\n")) << run.output;
}

TEST_F(HostLineTest, SigtermEndsWithStatus0AndRemovesTheHostLink) {
  EXPECT_EQ(0, emulator_->terminate());
  struct stat st;
  // lstat looks at the link itself; stat would also fail on a link left behind with its terminal
  // gone, and so hide it.
  EXPECT_NE(0, ::lstat(emulator_->hostPath().c_str(), &st));
}

TEST(EmulatorStartup, HostLineAppearsAfterStartUpAndNamesItself) {
  TempDir dir;
  EmulatorProcess emulator(dir.file("fresh/board"));
  ASSERT_TRUE(emulator.start()) << emulator.output();
  EXPECT_TRUE(emulator.waitForOutput("fremu: host line " + emulator.hostPath() + " -> /dev/pts/"));
  struct stat st;
  EXPECT_EQ(0, ::stat((dir.file("fresh/board") + "/nv").c_str(), &st));
  EXPECT_EQ(0, ::stat((dir.file("fresh/board") + "/sd").c_str(), &st));
  // A failed stat gives -1, so a missing eeprom cannot pass on the size left in st by the call
  // before.
  EXPECT_EQ(4096, ::stat((dir.file("fresh/board") + "/eeprom").c_str(), &st) == 0 ? st.st_size : -1);
  EXPECT_EQ(0, emulator.terminate());
}

TEST(EmulatorStartup, HostSessionOnly) {
  TempDir dir;
  EmulatorProcess emulator(dir.file("board"), {"--no-sd"}, "-s");
  ASSERT_TRUE(emulator.start()) << emulator.output();
  HostClient client(emulator.hostPath());
  ASSERT_TRUE(client.open());
  hostframe::Answer answer;
  ASSERT_TRUE(client.request(51, 9, {}, &answer));
  EXPECT_EQ((Bytes{0, 0, 5}), answer.data);
  // Nothing runs queued commands in this session: they answer 8 at once, and
  // the session goes on.
  ASSERT_TRUE(client.request(21, 10, credentials(20, 30, {0}), &answer));
  EXPECT_EQ(8, answer.status);
  EXPECT_EQ(10u, answer.id);
  ASSERT_TRUE(client.request(48, 11, {}, &answer));
  EXPECT_EQ(11u, answer.id);
  // Command 48 is answered by the session itself, so it must not get the 8 that queued commands
  // get.
  EXPECT_NE(8, answer.status);
  ASSERT_TRUE(client.request(51, 12, {}, &answer));
  EXPECT_EQ((Bytes{0, 0, 5}), answer.data);
  EXPECT_EQ(0, emulator.terminate());
  struct stat st;
  EXPECT_NE(0, ::stat((dir.file("board") + "/sd").c_str(), &st));
}

TEST(EmulatorStartup, StopSignalDuringStartUpEndsAtOnce) {
  TempDir dir;
  const std::string board = dir.file("board");
  ASSERT_TRUE(board::makeDirectories(board));
  writeFileText(board + "/printer-status", "offline\n");  // start-up would wait about 20 s
  EmulatorProcess emulator(board);
  ASSERT_TRUE(emulator.launch());
  // Lets fremu get into its wait for the offline printer, so the signal arrives during start-up.
  // The limit of 5000 below is well short of that wait, so sitting it out would fail.
  sleepMs(1000);
  EXPECT_EQ(0, emulator.terminate(5000));
  struct stat st;
  EXPECT_NE(0, ::lstat(emulator.hostPath().c_str(), &st));
}

TEST(EmulatorStartup, BadOptionsAreAUsageError) {
  EXPECT_EQ(2, runProgramCapturing(FREMU_PATH, {}).status);
  EXPECT_EQ(2, runProgramCapturing(FREMU_PATH, {"--service-password", "x1", "dir"}).status);
  EXPECT_EQ(2, runProgramCapturing(FREMU_PATH, {"--bogus", "dir"}).status);
}

// A mode letter comes after DIR; before it, it is not taken for DIR.
TEST(EmulatorStartup, AModeWithoutDirIsAUsageError) {
  TempDir dir;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-s"}, {"-d"}, {"--no-sd", "-s"}, {"-s", dir.file("board")}}) {
    const ProgramRun run = runProgramCapturing(FREMU_PATH, args, true);
    EXPECT_EQ(2, run.status) << args.front() << ": " << run.output;
    EXPECT_EQ(0, run.output.rfind("fremu: ", 0)) << run.output;
  }
  struct stat st;
  // Had -s been taken for DIR, a directory of that name would appear in the working directory.
  EXPECT_NE(0, ::stat("-s", &st));
  EXPECT_NE(0, ::stat(dir.file("board").c_str(), &st));
}

// The processes whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = ::readdir(proc)) {
    // atoi gives 0 for names that do not start with a number, such as "self" or "..", and the next
    // line skips them.
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string stat = readFileText("/proc/" + std::to_string(pid) + "/stat");
    // pid (name) state ppid ...: the name may hold blanks, so read after its ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    // For "12 (a b) S 7 ..." the text after the last ')' gives state S and parent 7. The state is
    // read only to step over it.
    if (rest >> state >> ppid && ppid == parent) children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

// The signals a process catches, as /proc shows them.
std::string caughtSignals(pid_t pid) {
  // Returns the whole line with its label, or an empty string when there is none; the caller
  // checks the label before parsing the number.
  std::istringstream status(readFileText("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) return line;
  }
  return "";
}

TEST(EmulatorStartup, ThePeripheralProcessKeepsTheDefaultSignalActionsAndItsEndEndsFremu) {
  TempDir dir;
  EmulatorProcess emulator(dir.file("board"));
  ASSERT_TRUE(emulator.start()) << emulator.output();
  const std::vector<pid_t> children = childrenOf(emulator.processId());
  ASSERT_EQ(1u, children.size());
  // The stop and child handlers are fremu's own; the sanitizer runtimes of
  // the test builds add their fault handlers to every process, so only the
  // signals fremu handles are looked at.
  const std::string caught = caughtSignals(children[0]);
  ASSERT_EQ(0u, caught.rfind("SigCgt:\t", 0)) << caught;
  // The label and its tab take 8 characters; the rest is a hexadecimal mask in which signal n is
  // bit n - 1, so SIGTERM (15) is 0x4000.
  const unsigned long long mask = std::stoull(caught.substr(8), nullptr, 16);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGPIPE}) {
    EXPECT_EQ(0u, mask & (1ull << (signal - 1))) << "signal " << signal << " in " << caught;
  }

  ASSERT_EQ(0, ::kill(children[0], SIGTERM));
  // The child dies of SIGTERM by the default action. fremu must notice, remove its host link and
  // exit 1, unlike the 0 it gives when it is asked to stop itself.
  EXPECT_EQ(1, emulator.waitForExit());
  struct stat st;
  EXPECT_NE(0, ::lstat(emulator.hostPath().c_str(), &st));
}

}  // namespace
