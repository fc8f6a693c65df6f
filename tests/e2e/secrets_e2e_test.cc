// The emulated board's secrets stay the user's: the files that hold them are
// owner-only whatever the umask, older ones readable by others are made so
// (and said so once), the service password leaves fremu's environment and
// its child's, and no tool repeats a password given to a mistyped option.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>

#include "client/requests.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

namespace {

int modeOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Runs with the most open umask, so that only the modes the programs ask
// for decide.
class OpenUmask {
 public:
  OpenUmask() : saved_(::umask(0)) {}
  ~OpenUmask() { ::umask(saved_); }

 private:
  mode_t saved_;
};

TEST(BoardSecrets, TheBoardsFilesAndDirectoriesAreTheOwnersAlone) {
  OpenUmask open;
  TempDir dir;
  const std::string trace = dir.file("frames");
  RunningRegister r(dir.file("board/emulated"), {"--fast", "--trace", trace});
  std::string failure;
  ASSERT_TRUE(r.start(&failure)) << failure;
  ASSERT_EQ(r.ask(51), 0);
  const std::string board = r.directory();
  std::map<std::string, int> modes;
  for (const char* name : {"", "/nv", "/sd"}) modes[board + name] = modeOf(board + name);
  modes[dir.file("board")] = modeOf(dir.file("board"));
  for (const char* name : {"/eeprom", "/fremu.lock", "/sd/V0XD24TX"}) modes[board + name] = modeOf(board + name);
  modes[trace] = modeOf(trace);
  DIR* nv = ::opendir((board + "/nv").c_str());
  ASSERT_NE(nv, nullptr);
  size_t tables = 0;
  while (const struct dirent* entry = ::readdir(nv)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    modes[board + "/nv/" + name] = modeOf(board + "/nv/" + name);
    ++tables;
  }
  ::closedir(nv);
  EXPECT_GE(tables, 3u) << "CASHIERS, SECTIONS, DISCOUNTS";
  for (const auto& entry : modes) {
    struct stat st;
    ASSERT_EQ(::stat(entry.first.c_str(), &st), 0) << entry.first;
    EXPECT_EQ(entry.second, S_ISDIR(st.st_mode) ? 0700 : 0600) << entry.first;
  }
}

TEST(BoardSecrets, FilesOthersCouldReadAreMadeOwnerOnlyAndSaidSoOnce) {
  TempDir dir;
  const std::string board = dir.file("board");
  const std::string trace = dir.file("frames");
  {
    RunningRegister r(board, {"--fast", "--trace", trace});
    std::string failure;
    ASSERT_TRUE(r.start(&failure)) << failure;
    ASSERT_EQ(r.process().terminate(), 0);
  }
  for (const std::string& path : {board + "/eeprom", board + "/nv/CASHIERS", trace}) {
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0) << path;
  }
  ASSERT_EQ(::chmod((board + "/nv/SECTIONS").c_str(), 0620), 0);
  const std::string eeprom = readFileText(board + "/eeprom");

  ProgramRun run = runProgramCapturing(FREMU_PATH, {"--trace", trace, board, "-d"}, true);
  EXPECT_EQ(run.status, 0) << run.output;
  const std::string said = "fremu: " + board + "/eeprom, " + board + "/nv/CASHIERS, " + board + "/nv/SECTIONS, " +
                           trace + " could be read by other users; now only by their owner\n";
  EXPECT_EQ(run.output.rfind(said, 0), 0u) << run.output;
  for (const std::string& path : {board + "/eeprom", board + "/nv/CASHIERS", trace}) EXPECT_EQ(modeOf(path), 0600) << path;
  EXPECT_EQ(modeOf(board + "/nv/SECTIONS"), 0600);
  EXPECT_EQ(readFileText(board + "/eeprom"), eeprom) << "only the mode changes";

  run = runProgramCapturing(FREMU_PATH, {"--trace", trace, board, "-d"}, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output.find("other users"), std::string::npos) << "said once: " << run.output;
}

// The process ids whose parent is `parent`.
std::vector<pid_t> childrenOf(pid_t parent) {
  std::vector<pid_t> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (const struct dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    const std::string stat = readFileText("/proc/" + std::to_string(pid) + "/stat");
    // "pid (name) state ppid ...": the name may hold blanks and parentheses.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) out.push_back(pid);
  }
  ::closedir(proc);
  return out;
}

TEST(BoardSecrets, TheServicePasswordLeavesFremusEnvironmentAndItsChilds) {
  TempDir dir;
  ::setenv("FREMU_SERVICE_PASSWORD", "424242", 1);
  RunningRegister r(dir.file("board"), {"--fast"});
  std::string failure;
  const bool started = r.start(&failure);
  ::unsetenv("FREMU_SERVICE_PASSWORD");
  ASSERT_TRUE(started) << failure;
  // The password from the environment is the service cashier's.
  const Request read = readTableRecordRequest({20, 424242}, Table::kCashiers, 20);
  EXPECT_EQ(r.ask(read.command, read.data), 0);

  const pid_t fremu = r.process().processId();
  const std::vector<pid_t> children = childrenOf(fremu);
  ASSERT_EQ(children.size(), 1u) << "the peripheral process";
  for (pid_t pid : {fremu, children[0]}) {
    const std::string environment = readFileText("/proc/" + std::to_string(pid) + "/environ");
    ASSERT_FALSE(environment.empty()) << pid;
    EXPECT_EQ(environment.find("424242"), std::string::npos) << pid;
  }
}

TEST(BoardSecrets, ThePasswordOnFremusCommandLineIsOverwritten) {
  TempDir dir;
  RunningRegister r(dir.file("board"), {"--fast", "--service-password", "424242"});
  std::string failure;
  ASSERT_TRUE(r.start(&failure)) << failure;
  const Request read = readTableRecordRequest({20, 424242}, Table::kCashiers, 20);
  EXPECT_EQ(r.ask(read.command, read.data), 0);
  const std::string commandLine = readFileText("/proc/" + std::to_string(r.process().processId()) + "/cmdline");
  EXPECT_EQ(commandLine.find("424242"), std::string::npos);
  EXPECT_NE(commandLine.find(r.directory()), std::string::npos) << "DIR stays, for frhost bench to find fremu";
}

TEST(ToolMessages, AMistypedPasswordOptionNeverShowsItsValue) {
  TempDir dir;
  const std::string board = dir.file("board");
  struct Case {
    const char* tool;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {FREMU_PATH, {"--passw", "31337", board}},
      {FREMU_PATH, {"--passw=31337", board}},
      {FREMU_PATH, {"--service-pasword=31337", board}},
      {FREMU_PATH, {"--Service_Password=31337", board}},
      {FRHOST_PATH, {"--passw", "31337", "status"}},
      {FRHOST_PATH, {"--passw=31337", "status"}},
      {FRHOST_PATH, {"--port", board, "--pwd", "31337", "status"}},
      {FRHOST_PATH, {"--port", board, "--password=31337", "statuz"}},
      {FRSERVE_PATH, {"--port", board, "--passw", "31337"}},
      {FRSERVE_PATH, {"--port", board, "--passw=31337"}},
      {FRSERVE_PATH, {"--pwd", "31337", "--port", board}},
      {FRSERVE_PATH, {"--port", board, "--cashier", "20", "--pass-word", "31337"}},
  };
  for (const Case& c : cases) {
    const ProgramRun run = runProgramCapturing(c.tool, c.args, true, 20000);
    const std::string what = std::string(c.tool) + " " + c.args[0] + " " + c.args[1];
    EXPECT_EQ(run.status, 2) << what << ": " << run.output;
    EXPECT_FALSE(run.output.empty()) << what;
    EXPECT_EQ(run.output.find("31337"), std::string::npos) << what << ": " << run.output;
  }
  EXPECT_FALSE(std::ifstream(board + "/fremu.lock")) << "no fremu ran";
}

}  // namespace
