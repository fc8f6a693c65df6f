/*
 * Runs the card functions against an in-memory board whose setSdCard gives the card's presence,
 * the mount point, the mount state and the free bytes. StubbornCardBoard wraps that board to make
 * single steps of mountCard fail, while diagnostics still collect in the wrapped board_. The last
 * case checks the mount point test of the real board on ordinary directories.
 */
#include "storage/sd_card.h"

#include <gtest/gtest.h>

#include <limits>

#include "board/memory_board.h"
#include "board/posix_board.h"
#include "tests/support/temp_dir.h"

namespace {

// A card slot whose mount point cannot be made or whose mount command does
// nothing.
class StubbornCardBoard : public board::ForwardingBoard {
 public:
  explicit StubbornCardBoard(board::Board& target) : ForwardingBoard(target) {}
  // Claims success without making a directory in the wrapped board, so mountCard has to look for
  // the mount point again itself.
  bool createSdMountPoint() override { return !failMountPoint; }
  // Counts the command but does not pass it on, so the wrapped board stays unmounted.
  void runSdMountCommand() override { ++mountCommands; }

  bool failMountPoint = false;
  int mountCommands = 0;
};

class SdCardTest : public testing::Test {
 protected:
  board::MemoryBoard board_;
};

TEST_F(SdCardTest, WithoutACardNothingIsTouched) {
  board_.setSdCard(false, false, false, 0);
  EXPECT_FALSE(mountCard(board_));
  EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"NO SD CARD"});
  EXPECT_FALSE(mountPointPresent(board_)) << "the mount point is not made";
  EXPECT_EQ(board_.sdMountCommandsRun(), 0);
  EXPECT_EQ(archivePath(board_), "");
}

TEST_F(SdCardTest, AMissingMountPointIsMadeAndTheCardMounted) {
  board_.setSdCard(true, false, false, 1000);
  EXPECT_TRUE(mountCard(board_));
  EXPECT_TRUE(mountPointPresent(board_));
  EXPECT_EQ(board_.sdMountCommandsRun(), 1);
  EXPECT_TRUE(board_.diagnostics().empty());
  EXPECT_EQ(archivePath(board_), "/sd/V0XD24TX");
}

TEST_F(SdCardTest, AnAlreadyMountedCardIsNotMountedAgain) {
  board_.setSdCard(true, true, true, 1000);
  EXPECT_TRUE(mountCard(board_));
  EXPECT_EQ(board_.sdMountCommandsRun(), 0);
}

TEST_F(SdCardTest, AMountPointThatCannotBeMadeIsReported) {
  board_.setSdCard(true, false, false, 1000);
  StubbornCardBoard board(board_);
  board.failMountPoint = true;
  EXPECT_FALSE(mountCard(board));
  EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"NO MOUNT POINT"});
  EXPECT_EQ(board.mountCommands, 0);
}

TEST_F(SdCardTest, AMountCreationThatLeavesNoDirectoryIsReported) {
  // The creation reports success, but the mount point is still missing.
  board_.setSdCard(true, false, false, 1000);
  class VanishingMountPoint : public StubbornCardBoard {
   public:
    using StubbornCardBoard::StubbornCardBoard;
    // failMountPoint is false, so the creation reports success; only the second presence check in
    // mountCard can notice the failure.
    bool sdMountPointPresent() override { return false; }
  } board(board_);
  EXPECT_FALSE(mountCard(board));
  EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"NO MOUNT POINT"});
}

TEST_F(SdCardTest, AMountThatDoesNotTakeIsReported) {
  board_.setSdCard(true, true, false, 1000);
  StubbornCardBoard board(board_);
  EXPECT_FALSE(mountCard(board));
  // One command means that mountCard does not retry after a mount that had no effect.
  EXPECT_EQ(board.mountCommands, 1);
  EXPECT_EQ(board_.diagnostics(), std::vector<std::string>{"SD CARD MOUNT ERROR"});
  EXPECT_EQ(archivePath(board), "");
}

TEST_F(SdCardTest, UsableFreeSpaceIsEightyPercentInMultiplesOfEight) {
  struct Case {
    bool mounted;
    long long available;  // negative: the query fails
    uint64_t usable;
  };
  const uint64_t all = std::numeric_limits<uint64_t>::max();
  // The division comes first and drops the remainder: 19 / 10 * 8 is 8, and 9 gives 0. Multiplying
  // first would overflow for the largest value, which stands in for a failed query.
  for (const Case& c : {Case{true, 10000000, 8000000}, Case{true, 19, 8}, Case{true, 9, 0},
                        Case{false, 10000000, 0}, Case{true, -1, all / 10 * 8}}) {
    SCOPED_TRACE(c.available);
    board_.setSdCard(true, true, c.mounted, c.available);
    EXPECT_EQ(usableFreeBytes(board_), c.usable);
  }
}

TEST(SdMountState, AnOrdinaryDirectoryIsNotAMountPoint) {
  TempDir dir;
  // A plain directory is on the same device as its parent, and a missing path must give false as
  // well.
  EXPECT_FALSE(board::isMountPoint(dir.path()));
  EXPECT_FALSE(board::isMountPoint(dir.file("missing")));
}

}  // namespace
