#include "serial/serialport.h"

#include <asm/termbits.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include <stdexcept>

#include "board/pseudo_terminal.h"

namespace {

// Whether the system carries out the termios2 requests on a line. qemu-user
// (7.2, which runs the board's build on a host) answers them with ENOSYS, so
// the settings a port applies can be neither applied nor read back there.
bool termios2Available(const std::string& line) {
  const int fd = ::open(line.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return true;  // let the test itself fail on the line
  struct termios2 tio = {};
  // Only ENOSYS counts as missing; after any other error the test runs and reports it. errno is
  // read here, before close can overwrite it.
  const bool missing = ::ioctl(fd, TCGETS2, &tio) != 0 && errno == ENOSYS;
  ::close(fd);
  return !missing;
}

// Ends the test as skipped, with the reason, where termios2 is missing.
#define SKIP_WITHOUT_TERMIOS2()                                                          \
  do {                                                                                   \
    if (!termios2Available(pty_.slavePath()))                                            \
      GTEST_SKIP() << "the termios2 requests (TCGETS2, TCSETS2) fail with ENOSYS here, " \
                      "as under qemu-user: the line's settings cannot be applied";       \
  } while (0)

// Gives each test a fresh terminal pair. The skip macro uses pty_, so it works only in tests built
// on this fixture.
class SerialPortTest : public ::testing::Test {
 protected:
  // Asks the kernel for the block instead of trusting the object's fields, so it shows what really
  // took effect.
  struct termios2 appliedSettings(const rs::SerialPort& port) {
    struct termios2 tio = {};
    EXPECT_TRUE(port.readTermios(&tio));
    return tio;
  }

  board::PtyPair pty_;
};

TEST_F(SerialPortTest, OpensRawWithTheRecordedSettings) {
  // Stands directly in the test body because GTEST_SKIP returns from the function it is in; inside
  // a helper it would not end the test.
  SKIP_WITHOUT_TERMIOS2();
  rs::SerialPort port(pty_.slavePath(), rs::BAUD_115200);
  ASSERT_TRUE(port.open());
  EXPECT_TRUE(port.isOpen());
  struct termios2 tio = appliedSettings(port);
  EXPECT_EQ(115200u, tio.c_ospeed);
  EXPECT_EQ(115200u, tio.c_ispeed);
  EXPECT_EQ(static_cast<tcflag_t>(CS8), tio.c_cflag & CSIZE);
  EXPECT_EQ(0u, tio.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  EXPECT_EQ(0u, tio.c_lflag & (ICANON | ISIG | ECHO));
  EXPECT_EQ(0u, tio.c_iflag & (ICRNL | IXON));
  // The default timeout of -1 means waiting for at least one byte with no time limit.
  EXPECT_EQ(1, tio.c_cc[VMIN]);
  EXPECT_EQ(0, tio.c_cc[VTIME]);
  EXPECT_EQ(0, port.close());
  EXPECT_FALSE(port.isOpen());
}

// The count includes the "." and ".." entries and the descriptor opendir itself uses. These are
// the same in every call, so only differences between two counts mean anything.
int openDescriptors() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dir && readdir(dir)) ++n;
  if (dir) closedir(dir);
  return n;
}

TEST_F(SerialPortTest, OpeningAgainClosesTheFirstDescriptor) {
  rs::SerialPort port(pty_.slavePath(), rs::BAUD_115200);
  const int before = openDescriptors();
  ASSERT_TRUE(port.open());
  ASSERT_TRUE(port.open());
  // Two opens but one more descriptor: the second open() closed the first one before taking its
  // own.
  EXPECT_EQ(openDescriptors(), before + 1);
  port.close();
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(SerialPortTest, DescriptorZeroIsAnOpenLine) {
  // A program started without standard input gets its line as descriptor 0.
  const int savedInput = ::dup(0);
  // Checked before descriptor 0 is closed, so that standard input is given up only when there is a
  // copy to restore it from.
  ASSERT_GE(savedInput, 0);
  ::close(0);
  rs::SerialPort port(pty_.slavePath(), rs::BAUD_115200);
  // The kernel hands out the lowest free number, so with 0 closed the line lands there. Results
  // are kept in variables and checked only after standard input is back, since a failing ASSERT
  // would return at once and leave it closed.
  const bool opened = port.open();
  const int descriptor = port.descriptor();
  const bool isOpen = port.isOpen();
  const int written = port.write(std::vector<uint8_t>{0x41});
  // Frees descriptor 0 before the saved input is put back on it; closing later would close the
  // restored input.
  port.close();
  ::dup2(savedInput, 0);
  ::close(savedInput);
  ASSERT_TRUE(opened);
  EXPECT_EQ(descriptor, 0);
  EXPECT_TRUE(isOpen);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(pty_.read(1), (Bytes{0x41}));
}

// A pseudo-terminal forces 8 bits without parity, so the character format is
// checked on the block the port would apply.
TEST(SerialPortSettings, CharacterFormatCodes) {
  struct Case {
    int dataBits, parity, stopBits;
    tcflag_t size, parityBits, stopBit;
  };
  const Case cases[] = {
      {rs::DATA_5, rs::PARITY_NONE, rs::STOP_1, CS5, 0, 0},
      {rs::DATA_6, rs::PARITY_EVEN, rs::STOP_1, CS6, PARENB, 0},
      {rs::DATA_7, rs::PARITY_ODD, rs::STOP_2, CS7, PARENB | PARODD, CSTOPB},
      {rs::DATA_8, rs::PARITY_NONE, rs::STOP_2, CS8, 0, CSTOPB},
  };
  for (const Case& c : cases) {
    rs::SerialPort port("/dev/null", rs::BAUD_9600, c.dataBits, c.parity, c.stopBits);
    struct termios2 tio = {};
    // The block starts with the bits that must go already set, so a pass shows that fillTermios
    // clears them and does not merely rely on a zeroed block.
    tio.c_cflag = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CBAUD;
    tio.c_iflag = ICRNL | IXON | IXOFF;
    tio.c_oflag = OPOST;
    tio.c_lflag = ICANON | ECHO | ISIG;
    ASSERT_TRUE(port.fillTermios(&tio));
    EXPECT_EQ(c.size, tio.c_cflag & CSIZE);
    // No parity clears only the enable bit; the odd bit is left as it was.
    const tcflag_t parityMask = c.parity == rs::PARITY_NONE ? PARENB : (PARENB | PARODD);
    EXPECT_EQ(c.parityBits, tio.c_cflag & parityMask);
    EXPECT_EQ(c.stopBit, tio.c_cflag & CSTOPB);
    // CBAUD covers the whole rate field, so the old rate code must be gone and BOTHER alone left
    // in it; CRTSCTS is in the mask to show that hardware flow control is off.
    EXPECT_EQ(static_cast<tcflag_t>(BOTHER | CREAD | CLOCAL), tio.c_cflag & (CBAUD | CREAD | CLOCAL | CRTSCTS));
    EXPECT_EQ(9600u, tio.c_ospeed);
    EXPECT_EQ(0u, tio.c_iflag);
    EXPECT_EQ(0u, tio.c_oflag);
    EXPECT_EQ(0u, tio.c_lflag);
  }
}

TEST(SerialPortSettings, EchoIsTheOnlyLocalFlagLeft) {
  rs::SerialPort port("/dev/null", rs::BAUD_9600);
  port.setEcho(true);
  // Starting from zero, any local flag that fillTermios set besides ECHO would show in the
  // comparison.
  struct termios2 tio = {};
  ASSERT_TRUE(port.fillTermios(&tio));
  EXPECT_EQ(static_cast<tcflag_t>(ECHO), tio.c_lflag);
}

// The codes 4, 3 and 2 are each the first past their list. The device itself opens, but
// fillTermios returns false and open() gives the descriptor back.
TEST_F(SerialPortTest, InvalidCodesRefuseToOpen) {
  rs::SerialPort dataBits(pty_.slavePath(), rs::BAUD_9600, 4, rs::PARITY_NONE, rs::STOP_1);
  EXPECT_FALSE(dataBits.open());
  EXPECT_FALSE(dataBits.isOpen());
  rs::SerialPort parity(pty_.slavePath(), rs::BAUD_9600, rs::DATA_8, 3, rs::STOP_1);
  EXPECT_FALSE(parity.open());
  rs::SerialPort stopBits(pty_.slavePath(), rs::BAUD_9600, rs::DATA_8, rs::PARITY_NONE, 2);
  EXPECT_FALSE(stopBits.open());
}

TEST_F(SerialPortTest, UnknownRateCodeThrowsWithItsMessage) {
  // The last valid rate code is 19, so 20 is the first without a table entry. The constructor
  // accepts it, and the error appears only when open() configures the line.
  rs::SerialPort port(pty_.slavePath(), static_cast<rs::BaudRate>(20));
  try {
    port.open();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ("baudRate passed to bool rs::SerialPort::configureTermios() unrecognized.", e.what());
  }
  // The exception leaves the port closed, not half open.
  EXPECT_FALSE(port.isOpen());
}

TEST_F(SerialPortTest, CustomRate) {
  SKIP_WITHOUT_TERMIOS2();
  // The L suffix matters: a long selects the custom-rate constructor. 250000 is not in the rate
  // table, so it can only reach the line as a plain number.
  rs::SerialPort port(pty_.slavePath(), 250000L);
  ASSERT_TRUE(port.open());
  EXPECT_EQ(250000u, appliedSettings(port).c_ospeed);
  // Called on the open port, so the line changes at once, and the listed rate replaces the custom
  // one.
  port.setBaudRate(rs::BAUD_57600);
  EXPECT_EQ(57600u, appliedSettings(port).c_ospeed);
}

TEST_F(SerialPortTest, TimeoutIsSetOnlyWhileClosedAndWithinRange) {
  SKIP_WITHOUT_TERMIOS2();
  rs::SerialPort port(pty_.slavePath(), rs::BAUD_57600);
  port.setTimeout(25500);
  // One past the upper limit and, below, one past the lower; both are ignored and 25500 stays.
  port.setTimeout(25501);
  port.setTimeout(-2);
  EXPECT_EQ(25500, port.timeout());
  ASSERT_TRUE(port.open());
  struct termios2 tio = appliedSettings(port);
  EXPECT_EQ(0, tio.c_cc[VMIN]);
  // 25500 ms is 255 tenths of a second, the most the one-byte VTIME can hold.
  EXPECT_EQ(255, tio.c_cc[VTIME]);
  // Within range, but ignored because the port is open.
  port.setTimeout(200);
  EXPECT_EQ(25500, port.timeout());
}

TEST_F(SerialPortTest, ReadThatTimesOutLeavesTheOutputAlone) {
  SKIP_WITHOUT_TERMIOS2();
  rs::SerialPort port(pty_.slavePath(), rs::BAUD_57600);
  // Becomes VTIME 1, so the read below gives up after a tenth of a second.
  port.setTimeout(100);
  ASSERT_TRUE(port.open());
  std::string out = "kept";
  EXPECT_EQ(0, port.read(out, 1));
  EXPECT_EQ("kept", out);
}

TEST_F(SerialPortTest, BlockingReadReturnsWhatIsWaiting) {
  rs::SerialPort port(pty_.slavePath(), rs::BAUD_115200);
  ASSERT_TRUE(port.open());
  pty_.write({0x41});
  // Three old elements show that read replaces the vector instead of appending or overwriting its
  // start. Two bytes are asked for and one is waiting, and the call returns with that one.
  std::vector<uint8_t> out = {9, 9, 9};
  EXPECT_EQ(1, port.read(out, 2));
  EXPECT_EQ((std::vector<uint8_t>{0x41}), out);
}

TEST_F(SerialPortTest, WritesReachTheOtherEndAndInputIsCounted) {
  rs::SerialPort port(pty_.slavePath(), rs::BAUD_115200);
  ASSERT_TRUE(port.open());
  EXPECT_EQ(3, port.write(std::string("abc")));
  EXPECT_EQ(bytesOf("abc"), pty_.read(3));
  pty_.write({1, 2});
  // Input may take a moment to cross the terminal pair, so the count is polled for up to 50 times
  // 10 ms, about half a second.
  for (int i = 0; i < 50 && port.bytesAvailable() < 2; ++i) ::usleep(10000);
  EXPECT_EQ(2, port.bytesAvailable());
}

// /dev/null answers no termios2 request. configureTermios then starts from a zeroed block and does
// not treat the failed apply as an error, so open() succeeds.
TEST(SerialPortOnOtherDevices, ADeviceWithoutLineSettingsStillOpens) {
  rs::SerialPort port("/dev/null", rs::BAUD_57600);
  ASSERT_TRUE(port.open());
  EXPECT_EQ(2, port.write(std::string("ab")));
}

// With no descriptor, reads, writes and the input count all return -1 without throwing. An empty
// name is refused before the system is asked to open anything.
TEST(SerialPortWithoutDevice, EverythingFailsQuietly) {
  rs::SerialPort missing("/nonexistent/tty", rs::BAUD_57600);
  EXPECT_FALSE(missing.open());
  EXPECT_EQ(-1, missing.descriptor());
  std::string out;
  EXPECT_EQ(-1, missing.read(out, 1));
  EXPECT_EQ(-1, missing.write(std::string("x")));
  EXPECT_EQ(-1, missing.bytesAvailable());
  rs::SerialPort empty("", rs::BAUD_57600);
  EXPECT_FALSE(empty.open());
}

// Each open is a claim of its own (the lock goes with the open file
// description), so two ports of one process compete as two programs do.
TEST_F(SerialPortTest, AnExclusivePortHoldsTheLineUntilItCloses) {
  rs::SerialPort holder(pty_.slavePath(), rs::BAUD_9600);
  holder.setExclusive(true);
  ASSERT_TRUE(holder.open());
  EXPECT_FALSE(holder.lineInUse());

  rs::SerialPort second(pty_.slavePath(), rs::BAUD_115200);
  second.setExclusive(true);
  EXPECT_FALSE(second.open());
  EXPECT_TRUE(second.lineInUse());
  EXPECT_FALSE(second.isOpen());
  if (termios2Available(pty_.slavePath())) {
    EXPECT_EQ(9600u, appliedSettings(holder).c_ospeed) << "the refused port changed the holder's rate";
  }
  EXPECT_EQ(1, holder.write(std::string("h")));
  EXPECT_EQ(bytesOf("h"), pty_.read(1));

  // A port that does not claim the line (the register's own lines) is not held off.
  rs::SerialPort unclaimed(pty_.slavePath(), rs::BAUD_9600);
  EXPECT_TRUE(unclaimed.open());
  unclaimed.close();

  holder.close();
  EXPECT_TRUE(second.open());
  EXPECT_FALSE(second.lineInUse());
  // Reopening its own line is no contest.
  EXPECT_TRUE(second.open());
}

TEST(SerialPortWithoutDevice, AMissingDeviceIsNotALineInUse) {
  rs::SerialPort missing("/nonexistent/tty", rs::BAUD_57600);
  missing.setExclusive(true);
  EXPECT_FALSE(missing.open());
  EXPECT_FALSE(missing.lineInUse());
}

}  // namespace
