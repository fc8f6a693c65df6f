// The SD card and the archive of a running fremu.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "encoding/coding.h"
#include "tests/e2e/emulator_process.h"
#include "tests/e2e/register_script.h"
#include "tests/support/counter_blocks.h"
#include "tests/support/temp_dir.h"

namespace {

// Gives -1 when the path cannot be examined. No real file has that size, so the same call also
// serves to check that something is absent.
off_t fileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The flags are read at bytes 10 and 11 of the 31-byte answer. Any other length gives 0xFFFF,
// which fails the tests for set bits as well as those for clear bits.
uint16_t flagsOf(RunningRegister& r) {
  Bytes status;
  EXPECT_EQ(0, r.ask(48, {}, &status));
  return status.size() == 31 ? decodeFixed16(status.data() + 10) : 0xFFFF;
}

TEST(Archive, IsCreatedOnTheCardAtTheFirstStartAndKept) {
  TempDir dir;
  const std::string board = dir.file("board");
  std::string failure;
  {
    // The inner scope ends this register before the archive file is changed and a second one
    // starts on the same board directory.
    RunningRegister r(board);
    ASSERT_TRUE(r.start(&failure)) << failure;
    // This is 16 MiB plus 4 bytes.
    EXPECT_EQ(16777220, fileSize(board + "/sd/V0XD24TX"));
    EXPECT_NE(std::string::npos, r.process().output().find("CREATE NEW STORAGE FILE "));
    ASSERT_EQ(0, r.ask(63, credentials(20, 30, bytesOf("0123456789"))));
    EXPECT_EQ(0x0011, flagsOf(r) & 0x00FF);  // sdCardMounted, archiveReady
    const std::pair<uint8_t, size_t> blocks[] = {{54, 406}, {55, 406}, {56, 238}, {57, 640}};
    for (const auto& block : blocks) {
      Bytes data;
      EXPECT_EQ(0, r.ask(block.first, {}, &data)) << int(block.first);
      EXPECT_EQ(block.second, data.size()) << int(block.first);
    }
    ASSERT_EQ(0, r.process().terminate());
  }
  const std::vector<CounterBlock> blocks = knownCounterBlocks();
  // The records go straight into the file while no register is running, so the answers below can
  // come only from what the second start finds there.
  for (const CounterBlock& block : blocks) {
    ASSERT_TRUE(writeFileBytesAt(board + "/sd/V0XD24TX", block.offset, block.stored));
  }
  RunningRegister again(board);
  ASSERT_TRUE(again.start(&failure)) << failure;
  // Without this message the existing archive was taken over and not made again.
  EXPECT_EQ(std::string::npos, again.process().output().find("CREATE NEW STORAGE FILE "));
  EXPECT_EQ(0x0011, flagsOf(again) & 0x00FF);
  // Each command answers its own record whole, as the file holds it.
  for (const CounterBlock& block : blocks) {
    Bytes data;
    EXPECT_EQ(0, again.ask(block.command, {}, &data)) << int(block.command);
    EXPECT_EQ(block.answer, data) << int(block.command);
  }
}

TEST(Archive, WithoutACardTheRegisterStillStartsAndSaysSo) {
  TempDir dir;
  const std::string board = dir.file("board");
  RunningRegister r(board, {"--no-sd"});
  std::string failure;
  ASSERT_TRUE(r.start(&failure)) << failure;
  EXPECT_NE(std::string::npos, r.process().output().find("NO SD CARD\n"));
  EXPECT_NE(std::string::npos, readFileText(board + "/paper.txt").find("--- cut ---"));
  ASSERT_EQ(0, r.ask(63, credentials(20, 30, bytesOf("0123456789"))));
  // Both bits that the run with a card expects to be set must be clear here.
  EXPECT_EQ(0, flagsOf(r) & 0x0011);
  // The same command answers 0 when the archive is there.
  EXPECT_EQ(5, r.ask(54));
  // Starting without a card must not leave a card directory behind.
  EXPECT_EQ(-1, fileSize(board + "/sd"));
}

// The redo area of the archive file (4096 bytes at 16007168): the records
// of the last stores while the register runs, zero after a clean stop and
// after every start.
class RedoAreaTest : public register_script::RegisterScript {
 protected:
  bool redoAreaIsZero() {
    const Bytes area = register_script::readFileRange(archivePath(), 16007168, 4096);
    return area.size() == 4096 && std::all_of(area.begin(), area.end(), [](uint8_t b) { return b == 0; });
  }
};

TEST_F(RedoAreaTest, IsZeroAfterACleanStopAndAfterTheStartThatFollowsAKill) {
  registerAndOpenShift();
  EXPECT_FALSE(redoAreaIsZero()) << "the records of the last two stores";
  restart();
  EXPECT_TRUE(redoAreaIsZero()) << "after SIGTERM";

  ASSERT_EQ(0, ask(162, service()));  // a deposit
  ASSERT_EQ(0, ask(163, le64(1000)));
  EXPECT_FALSE(redoAreaIsZero());
  ASSERT_EQ(0, ::kill(r_->process().processId(), SIGKILL));
  r_->process().waitForExit();
  r_.reset();
  ::unlink((board_ + "/host").c_str());  // a killed fremu leaves its link
  EXPECT_FALSE(redoAreaIsZero()) << "a killed register leaves it";
  start();
  EXPECT_TRUE(redoAreaIsZero()) << "the start zeroes it";
  EXPECT_EQ(3u, lastDocNumber());
}

}  // namespace
