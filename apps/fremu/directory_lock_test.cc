#include "fremu/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Whatever another program left in the lock file it holds, a second taker
// touches nothing and names an owner only for a whole process id.
TEST(DirectoryLock, AHeldLockFileIsLeftAsItIsAndOnlyAWholeProcessIdIsTakenForItsOwner) {
  struct Case {
    std::string contents;
    pid_t holder;
  };
  const std::vector<Case> cases = {
      {"4242\n", 4242},
      {"4242", 4242},
      {"4242junk\n", 0},
      {"-7\n", 0},
      {"4294967297\n", 0},
      {"99999999999999999999999999999999999999999999\n", 0},
      {"\x1b[2J\n", 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.file(DirectoryLock::fileName());
    writeFileText(path, c.contents);
    const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    DirectoryLock lock;
    EXPECT_EQ(lock.take(dir.path()), DirectoryLock::Outcome::kHeld) << c.contents;
    EXPECT_EQ(lock.holder(), c.holder) << c.contents;
    EXPECT_EQ(lock.descriptor(), -1);
    EXPECT_EQ(readFileText(path), c.contents);
    ::close(other);
  }
}

TEST(DirectoryLock, AFreeLockFileNamesItsNewOwnerAndALinkOrDirectoryInItsPlaceIsRefused) {
  TempDir dir;
  const std::string path = dir.file(DirectoryLock::fileName());
  writeFileText(path, "garbage left by an older run, longer than any process id\n");
  {
    DirectoryLock lock;
    ASSERT_EQ(lock.take(dir.path()), DirectoryLock::Outcome::kTaken);
    EXPECT_EQ(readFileText(path), std::to_string(::getpid()) + "\n");
  }
  EXPECT_EQ(readFileText(path), "") << "names no owner once given up";

  TempDir linked;
  writeFileText(linked.file("target"), "kept\n");
  ASSERT_EQ(::symlink(linked.file("target").c_str(), linked.file(DirectoryLock::fileName()).c_str()), 0);
  DirectoryLock throughLink;
  EXPECT_EQ(throughLink.take(linked.path()), DirectoryLock::Outcome::kFailed);
  EXPECT_FALSE(throughLink.error().empty());
  EXPECT_EQ(readFileText(linked.file("target")), "kept\n");

  TempDir withDirectory;
  ASSERT_EQ(::mkdir(withDirectory.file(DirectoryLock::fileName()).c_str(), 0700), 0);
  DirectoryLock onDirectory;
  EXPECT_EQ(onDirectory.take(withDirectory.path()), DirectoryLock::Outcome::kFailed);
}

}  // namespace
