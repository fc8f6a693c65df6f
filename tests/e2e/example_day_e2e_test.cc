// scripts/example-day, run as a reader of the README would: the day's
// commands all accepted, and what it leaves in DIR: an archive whose every
// document reads back with a sign the identity memory's key verifies, and
// the paper of the whole day.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

namespace {

// getline drops the line ends, and a final newline doesn't add an empty last line.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Strips spaces only; a line of nothing but spaces becomes empty, which also keeps npos out of the
// substr arithmetic.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The printed slips, each the lines between two cuts.
std::vector<std::vector<std::string>> slips(const std::string& paper) {
  // Begins with one open slip, and a cut opens the next. Paper that ends in a cut therefore leaves
  // an empty slip at the end, which is removed below; empty slips between two cuts are kept.
  std::vector<std::vector<std::string>> out(1);
  for (const std::string& line : lines(paper)) {
    if (line == "--- cut ---") {
      out.emplace_back();
    } else {
      out.back().push_back(line);
    }
  }
  if (out.back().empty()) out.pop_back();
  return out;
}

// The line of a slip that begins with `prefix`, trimmed; empty when none does.
std::string lineOf(const std::vector<std::string>& slip, const std::string& prefix) {
  for (const std::string& line : slip) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (trimmed(line).rfind(prefix, 0) == 0) return trimmed(line);
  }
  return "";
}

// Every regular file under root by its path below root, with its bytes.
void collectFiles(const std::string& root, const std::string& below, std::map<std::string, std::string>* files) {
  DIR* directory = ::opendir((root + below).c_str());
  if (directory == nullptr) return;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    // Without this skip the recursion would descend into the same directory again and climb to its
    // parent.
    if (name == "." || name == "..") continue;
    const std::string path = below + "/" + name;
    struct stat st;
    // Links are not followed: a symbolic link gets the fixed text as its content, and one to a
    // directory isn't entered.
    if (::lstat((root + path).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      collectFiles(root, path, files);
    } else {
      (*files)[path] = S_ISREG(st.st_mode) ? readFileText(root + path) : "(not a regular file)";
    }
  }
  ::closedir(directory);
}

// The emulator's log names its pseudo-terminal, which the system assigns
// anew on each run; that one line is left out of the comparison.
std::string withoutHostLineName(const std::string& log) {
  std::string out;
  for (const std::string& line : lines(log)) {
    if (line.rfind("fremu: host line ", 0) != 0) out += line + "\n";
  }
  return out;
}

class ExampleDayTest : public testing::Test {
 protected:
  // The script finds the built programs through FREMU and FRHOST. The two cashier variables are
  // removed so that values from the developer's own shell can't reach the run.
  void SetUp() override {
    setenv("FREMU", FREMU_PATH, 1);
    setenv("FRHOST", FRHOST_PATH, 1);
    unsetenv("FRHOST_CASHIER");
    unsetenv("FRHOST_PASSWORD");
  }

  TempDir dir_;
};

TEST_F(ExampleDayTest, ADayLeavesASoundArchiveAndItsPaper) {
  const std::string board = dir_.file("day");
  // Standard error is captured too, so a failed run shows its messages in the assertion text.
  const ProgramRun day = runProgramCapturing(EXAMPLE_DAY_PATH, {board}, true);
  ASSERT_EQ(0, day.status) << day.output;

  std::vector<std::string> commands;
  for (const std::string& line : lines(day.output)) {
    // "$ frhost " is 9 characters long, so the command word starts at index 9 and runs to the next
    // space. When no space follows, the huge count makes substr take the rest of the line.
    if (line.rfind("$ frhost ", 0) == 0) commands.push_back(line.substr(9, line.find(' ', 9) - 9));
  }
  // The first shift command opens the shift and the second closes it.
  const std::vector<std::string> expectedCommands = {"serial", "fiscalize", "shift", "receipt", "receipt", "receipt",
                                                     "cash",   "cash",      "report", "tape",   "shift",   "copy"};
  EXPECT_EQ(expectedCommands, commands) << day.output;
  EXPECT_NE(std::string::npos, day.output.find("total: 225.85\nchange: 74.15\n")) << day.output;
  EXPECT_NE(std::string::npos, day.output.find("cash in drawer: 0.00\n")) << day.output;

  // The emulator was stopped: DIR/host is gone, the rest stays.
  struct stat st;
  EXPECT_NE(0, ::lstat((board + "/host").c_str(), &st));

  const std::string archive = board + "/sd/V0XD24TX";
  const ProgramRun verify = runProgramCapturing(FRARCHIVE_PATH, {"verify", archive, "--eeprom", board + "/eeprom"});
  EXPECT_EQ(0, verify.status);
  // Of the twelve commands, serial, report, tape and copy store nothing, which leaves 8 documents.
  EXPECT_EQ(archive + ": sound, 8 documents\n", verify.output);

  const ProgramRun show = runProgramCapturing(FRARCHIVE_PATH, {"show", archive});
  EXPECT_EQ(0, show.status);
  std::vector<std::string> kinds;
  std::vector<std::string> signs;
  for (const std::string& line : lines(show.output)) {
    // The 6-digit number and two spaces put the kind at index 8. The longest kind, "cash
    // withdrawal", fills the 15 columns exactly.
    kinds.push_back(line.size() > 8 ? trimmed(line.substr(8, 15)) : "");  // "%6u  %-15s  ..."
    const size_t sign = line.find("sign ");
    // Skips the 5 characters of "sign " and takes the 10 that follow.
    signs.push_back(sign == std::string::npos ? "" : line.substr(sign + 5, 10));
  }
  const std::vector<std::string> expectedKinds = {"fiscalization", "shift open",      "receipt",
                                                  "receipt",       "receipt",         "cash deposit",
                                                  "cash withdrawal", "shift close"};
  // This has to stop the test on a mismatch: signs grows together with kinds, and the loop over
  // the slips below reads signs[0] to signs[7].
  ASSERT_EQ(expectedKinds, kinds) << show.output;

  // After the start-up slip, one slip for each step of the day, titled
  // below the user's name, place and address.
  const std::vector<std::vector<std::string>> paper = slips(readFileText(board + "/paper.txt"));
  // The start-up slip and eleven more, as serial is the one command without a slip. Fixed indices
  // up to 11 are used below, so another count must end the test here.
  ASSERT_EQ(12u, paper.size()) << readFileText(board + "/paper.txt");
  std::vector<std::string> titles;
  // Three heading lines come first, so the title is at index 3. A shorter slip yields an empty
  // title and shows up as a mismatch instead of a read past its end.
  for (size_t i = 1; i < paper.size(); ++i) titles.push_back(paper[i].size() > 3 ? trimmed(paper[i][3]) : "");
  const std::vector<std::string> expectedTitles = {
      "Отчет о фискализации/перерегистрации",
      "Открытие смены",
      "ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК НА ТОВАРЫ (УСЛУГИ)",
      "ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК НА ТОВАРЫ (УСЛУГИ)",
      "ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК ВЫДАЧИ СРЕДСТВ",
      "Внесение",
      "Выплата",
      "X-Отчет",
      "КОНТРОЛЬНАЯ ЛЕНТА",
      "Z-Отчет",
      "ФИСКАЛЬНЫЙ КАССОВЫЙ ЧЕК НА ТОВАРЫ (УСЛУГИ)",
  };
  EXPECT_EQ(expectedTitles, titles);

  // Each stored document's slip carries the sign the archive holds; the
  // copy is marked so and carries the first receipt's sign.
  const size_t documentSlips[] = {1, 2, 3, 4, 5, 6, 7, 10};
  // Slips 8 and 9, the X report and the control tape, are passed over because they have no stored
  // document; the shift close, document 8, is therefore slip 10.
  for (size_t d = 0; d < 8; ++d) {
    EXPECT_EQ("ФП " + signs[d], lineOf(paper[documentSlips[d]], "ФП ")) << "document " << d + 1;
  }
  EXPECT_EQ("(КОПИЯ)", lineOf(paper[11], "(КОПИЯ)"));
  // Slip 3 is the first receipt, after the registration and the shift opening.
  EXPECT_EQ(lineOf(paper[3], "ФП "), lineOf(paper[11], "ФП "));
  // The receipt number counts sales and not documents: this is document 3 in the archive but sale
  // 1.
  EXPECT_EQ("ПРОДАЖА ЧЕК 1                        СМЕНА 1", lineOf(paper[11], "ПРОДАЖА ЧЕК"));
}

class GoldenDayTest : public ExampleDayTest {
 protected:
  // A golden day on a new directory with the options given besides the
  // clock and the device id: what it showed, and every file it left.
  void goldenDay(const std::string& name, const std::vector<std::string>& options, std::string* transcript,
                 std::map<std::string, std::string>* files) {
    const std::string board = dir_.file(name);
    std::vector<std::string> arguments = {"--clock", "2024-05-01 09:30:00", "--device-id",
                                          "00112233445566778899AABBCCDDEEFF"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(board);
    const ProgramRun day = runProgramCapturing(EXAMPLE_DAY_PATH, arguments, true);
    ASSERT_EQ(0, day.status) << day.output;
    *transcript = day.output.substr(0, day.output.rfind("example-day: the day is in "));
    collectFiles(board, "", files);
    ASSERT_EQ(1u, files->count("/fremu.log"));
    (*files)["/fremu.log"] = withoutHostLineName((*files)["/fremu.log"]);
  }
};

TEST_F(GoldenDayTest, TwoGoldenRunsLeaveTheSameFilesByteForByte) {
  std::map<std::string, std::string> files[2];
  std::string transcripts[2];
  for (int run = 0; run < 2; ++run) {
    ASSERT_NO_FATAL_FAILURE(goldenDay("day" + std::to_string(run), {}, &transcripts[run], &files[run]));
  }
  EXPECT_EQ(transcripts[0], transcripts[1]);
  ASSERT_EQ(files[0].size(), files[1].size());
  for (const auto& file : files[0]) {
    ASSERT_EQ(1u, files[1].count(file.first)) << file.first;
    EXPECT_TRUE(file.second == files[1][file.first]) << file.first << " differs";
  }
  // The run kept to the clock and the device id it was given.
  const std::vector<std::string> expectedFiles = {"/eeprom", "/fremu.lock", "/fremu.log", "/nv/CASHIERS",
                                                  "/nv/DISCOUNTS", "/nv/SECTIONS", "/paper.bin", "/paper.html",
                                                  "/paper.txt", "/sd/V0XD24TX"};
  std::vector<std::string> names;
  for (const auto& file : files[0]) names.push_back(file.first);
  EXPECT_EQ(expectedFiles, names);
  EXPECT_EQ(files[0]["/fremu.lock"], "") << "a fremu that ended names no owner";
  const std::string& eeprom = files[0]["/eeprom"];
  ASSERT_EQ(4096u, eeprom.size());
  EXPECT_EQ(std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16), eeprom.substr(4080));
  EXPECT_NE(std::string::npos, transcripts[0].find("time: 2024-05-01 09:30:0")) << transcripts[0];
}

// The register's old 20 ms steps and the events make the same day: the same
// answers, archive, identity memory, tables and paper, byte for byte.
TEST_F(GoldenDayTest, TheTimedPacingLeavesTheSameFilesAsTheEvents) {
  std::map<std::string, std::string> events, timed;
  std::string eventsTranscript, timedTranscript;
  ASSERT_NO_FATAL_FAILURE(goldenDay("events", {}, &eventsTranscript, &events));
  ASSERT_NO_FATAL_FAILURE(goldenDay("timed", {"--timed"}, &timedTranscript, &timed));
  EXPECT_EQ(eventsTranscript, timedTranscript);
  ASSERT_EQ(events.size(), timed.size());
  for (const auto& file : events) {
    ASSERT_EQ(1u, timed.count(file.first)) << file.first;
    EXPECT_TRUE(file.second == timed[file.first]) << file.first << " differs";
  }
  EXPECT_GT(events["/sd/V0XD24TX"].size(), 0u);
  EXPECT_NE(std::string::npos, events["/paper.txt"].find("Z-Отчет"));
}

TEST_F(ExampleDayTest, AGoldenDeviceIdOtherThan32HexDigitsIsAUsageError) {
  const std::string board = dir_.file("day");
  // One id is too short, one has 32 characters but ends in G, and one has 34 valid digits.
  for (const std::string id : {"0011", "00112233445566778899AABBCCDDEEFG", "00112233445566778899AABBCCDDEEFF00"}) {
    const ProgramRun fremu = runProgramCapturing(FREMU_PATH, {"--device-id", id, board}, true);
    EXPECT_EQ(2, fremu.status) << id;
    EXPECT_EQ(0u, fremu.output.find("fremu: --device-id takes 32 hexadecimal digits\n")) << fremu.output;
  }
  // Well formed, but there is no month 13.
  const ProgramRun clock = runProgramCapturing(FREMU_PATH, {"--clock", "2024-13-01 00:00:00", board}, true);
  EXPECT_EQ(2, clock.status);
  EXPECT_EQ(0u, clock.output.find("fremu: --clock takes a local time \"YYYY-MM-DD HH:MM:SS\"\n")) << clock.output;
}

TEST_F(ExampleDayTest, ADirectoryThatHoldsARegisterIsRefused) {
  const std::string board = dir_.file("day");
  ASSERT_EQ(0, ::mkdir(board.c_str(), 0755));
  // Even an identity memory holding nothing but 0xFF bytes counts as a register.
  writeFileText(board + "/eeprom", std::string(4096, '\xFF'));
  const ProgramRun day = runProgramCapturing(EXAMPLE_DAY_PATH, {board}, true);
  EXPECT_EQ(2, day.status) << day.output;
  // The whole output is compared, so the refusal must be the one thing printed, with no command
  // line before it.
  EXPECT_EQ("example-day: " + board + " already holds a register; give a new directory\n", day.output);
}

}  // namespace
