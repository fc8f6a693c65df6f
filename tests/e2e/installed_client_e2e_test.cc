// The client as a point-of-sale developer gets it: the project installed
// into a fresh prefix, examples/status configured and built against that
// prefix alone by a cmake of its own, and the program it makes asking a
// running fremu for its status.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "board/pseudo_terminal.h"
#include "client/requests.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

namespace {

bool isFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The files below root, as paths relative to it.
std::set<std::string> filesBelow(const std::string& root) {
  std::set<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root, error))
    if (entry.is_regular_file()) files.insert(std::filesystem::relative(entry.path(), root).string());
  return files;
}

// The project's own includes of a header ("client/requests.h").
std::vector<std::string> projectIncludes(const std::string& path) {
  std::vector<std::string> found;
  static const std::regex include("^#include \"([^\"]+)\"");
  std::ifstream in(path);
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, m, include)) found.push_back(m[1]);
  return found;
}

class InstalledClientTest : public ::testing::Test {
 protected:
  // Runs cmake with the arguments; its output goes into the failure message.
  void cmake(const std::vector<std::string>& args) {
    const ProgramRun run = runProgramCapturing(FR_CMAKE, args, true, 240000);
    std::string command = "cmake";
    for (const std::string& a : args) command += " " + a;
    ASSERT_EQ(0, run.status) << command << "\n" << run.output;
  }

  ProgramRun frstatus(const std::vector<std::string>& args) {
    return runProgramCapturing(dir_.file("example/frstatus"), args, true, 30000);
  }

  std::string prefix() const { return dir_.file("prefix"); }

  TempDir dir_;
};

TEST_F(InstalledClientTest, TheExampleBuildsOnThePackageAndReadsTheStatus) {
  // Installed as a board image or a developer's machine would get it.
  ASSERT_NO_FATAL_FAILURE(cmake({"--install", FR_BUILD_DIR, "--prefix", prefix()}));
  EXPECT_TRUE(isFile(prefix() + "/sbin/frcore"));
  std::ifstream unit(prefix() + "/lib/systemd/system/frcore.service");
  std::stringstream unitText;
  unitText << unit.rdbuf();
  EXPECT_NE(std::string::npos, unitText.str().find("\nExecStart=" + prefix() + "/sbin/frcore\n"))
      << unitText.str();
  EXPECT_NE(std::string::npos, unitText.str().find("\nRestart=on-failure\n"));

  // Every header of the client is installed, and every header installed
  // finds each header it includes beside it.
  const std::string include = prefix() + "/include/fiscal_register";
  const std::set<std::string> headers = filesBelow(include);
  for (const std::string& f : filesBelow(FR_CLIENT_SOURCE_DIR)) {
    if (f.size() > 2 && f.compare(f.size() - 2, 2, ".h") == 0) {
      EXPECT_TRUE(headers.count("client/" + f)) << "client/" << f << " is not installed";
    }
  }
  for (const std::string& h : headers) {
    for (const std::string& wanted : projectIncludes(include + "/" + h)) {
      EXPECT_TRUE(headers.count(wanted)) << h << " includes " << wanted << ", which is not installed";
    }
  }

  // A separate project: only the prefix tells it where the package is.
  ASSERT_NO_FATAL_FAILURE(cmake({"-S", FR_EXAMPLE_DIR, "-B", dir_.file("example"), "-G", FR_CMAKE_GENERATOR,
                                 "-DCMAKE_PREFIX_PATH=" + prefix(), "-DCMAKE_CXX_COMPILER=" FR_CXX_COMPILER,
                                 "-DCMAKE_CXX_FLAGS=" FR_EXAMPLE_CXX_FLAGS}));
  ASSERT_NO_FATAL_FAILURE(cmake({"--build", dir_.file("example")}));

  // Against a register with its card, then one without; each is given its
  // factory number first, so that it has the identity the status reports.
  const Built serial = setSerialNumberRequest({20, 30}, "0123456789");
  ASSERT_TRUE(serial.ok()) << serial.error;
  {
    RunningRegister withCard(dir_.file("board"));
    std::string failure;
    ASSERT_TRUE(withCard.start(&failure)) << failure;
    ASSERT_EQ(0, withCard.ask(serial.request.command, serial.request.data));
    withCard.client().close();
    const ProgramRun run = frstatus({withCard.process().hostPath()});
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("factory number: 0123456789\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\nflags: sd card mounted, archive ready\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\nregistrations: 0 of 50\n")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\nlast document: 0\n")) << run.output;
  }
  {
    RunningRegister withoutCard(dir_.file("board-without-card"), {"--no-sd"});
    std::string failure;
    ASSERT_TRUE(withoutCard.start(&failure)) << failure;
    ASSERT_EQ(0, withoutCard.ask(serial.request.command, serial.request.data));
    withoutCard.client().close();
    const ProgramRun run = frstatus({withoutCard.process().hostPath()});
    EXPECT_EQ(0, run.status) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("\nflags: none\n")) << run.output;
  }

  // A line where nobody answers, wrong use and a line that cannot be opened.
  board::PtyPair silentLine;
  const ProgramRun unanswered = frstatus({silentLine.slavePath()});
  EXPECT_EQ(1, unanswered.status) << unanswered.output;
  EXPECT_NE(std::string::npos, unanswered.output.find("no answer")) << unanswered.output;
  EXPECT_EQ(2, frstatus({}).status);
  const ProgramRun noLine = frstatus({dir_.file("no-such-line")});
  EXPECT_EQ(2, noLine.status);
  EXPECT_NE(std::string::npos, noLine.output.find("cannot open")) << noLine.output;
}

}  // namespace
