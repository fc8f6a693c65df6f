#include "serial/serialport.h"

#include "serial/line_claim.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <stdexcept>

namespace rs {
namespace {

// Indexed by the BaudRate code, so the order must match the enum: code 13 gives 9600, code 19 the
// last entry.
constexpr long kRates[] = {0,    50,   75,   110,   134,   150,   200,   300,    600,    1200,
                           1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800};

// The synchronous-write bit that older C library headers call O_SYNC.
constexpr int kSyncWrites = 0x1000;

}  // namespace

// Takes an int because a cast can carry a code outside the enum; 20 is the first one refused at
// the top.
long baudRateValue(int code) {
  if (code < 0 || code >= static_cast<int>(sizeof kRates / sizeof kRates[0])) return -1;
  return kRates[code];
}

SerialPort::SerialPort(const std::string& port, BaudRate baudRate) : port_(port), baudRate_(baudRate) {}

// A second argument of type long selects this constructor. The flag makes fillTermios use
// customRate_ and ignore baudRate_.
SerialPort::SerialPort(const std::string& port, long customRate)
    : port_(port), customRateFlag_(1), customRate_(customRate) {}

SerialPort::SerialPort(const std::string& port, BaudRate baudRate, int dataBits, int parity, int stopBits)
    : port_(port), baudRate_(baudRate), dataBits_(dataBits), parity_(parity), stopBits_(stopBits) {}

SerialPort::~SerialPort() { close(); }

bool SerialPort::open() {
  // A second open must not leave the first descriptor behind.
  if (fd_ >= 0) close();
  lineInUse_ = false;
  if (port_.empty()) return false;
  int fd;
  do {
    // Close-on-exec on top of the line's flags keeps the line out of the
    // programs the board starts (date, hwclock, mount).
    fd = ::open(port_.c_str(), O_RDWR | O_NOCTTY | kSyncWrites | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    lineInUse_ = exclusive_ && openRefusedAsInUse(errno);
    return false;
  }
  // The holder's settings stay as they are: claimed before they change.
  if (exclusive_ && claimLine(fd, &exclusiveMode_) == LineClaim::kInUse) {
    ::close(fd);
    lineInUse_ = true;
    return false;
  }
  fd_ = fd;
  bool configured = false;
  try {
    configured = configureTermios();
  } catch (...) {
    close();
    throw;
  }
  if (!configured) {
    close();
    return false;
  }
  state_ = kOpen;
  return true;
}

int SerialPort::close() {
  int result = 0;
  if (fd_ >= 0) {
    releaseLine(fd_, exclusiveMode_);
    result = ::close(fd_);
  }
  exclusiveMode_ = false;
  fd_ = -1;
  state_ = kClosed;
  return result;
}

// Descriptor 0 is a line like any other: a program started without
// standard input gets its line there.
bool SerialPort::isOpen() const { return state_ == kOpen && fd_ >= 0; }

int SerialPort::read(std::vector<uint8_t>& out, size_t n) {
  if (fd_ < 0) return -1;
  // Reading into a separate buffer leaves the caller's data untouched on an error or timeout.
  std::vector<uint8_t> buffer(n);
  ssize_t got;
  do {
    got = ::read(fd_, buffer.data(), n);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return -1;
  if (got == 0) return 0;
  buffer.resize(static_cast<size_t>(got));
  out.swap(buffer);
  return static_cast<int>(got);
}

int SerialPort::read(std::string& out, size_t n) {
  std::vector<uint8_t> bytes;
  int got = read(bytes, n);
  if (got > 0) out.assign(bytes.begin(), bytes.end());
  return got;
}

int SerialPort::write(const std::vector<uint8_t>& bytes) {
  if (!isOpen() || fd_ < 0) return -1;
  ssize_t written;
  // Only a call interrupted before it wrote anything is repeated; a short count goes back to the
  // caller.
  do {
    written = ::write(fd_, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);
  return static_cast<int>(written);
}

int SerialPort::write(const std::string& bytes) { return write(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

int SerialPort::bytesAvailable() const {
  if (!isOpen()) return -1;
  int count = 0;
  if (::ioctl(fd_, FIONREAD, &count) != 0) return -1;
  return count;
}

bool SerialPort::readTermios(struct termios2* block) const { return ::ioctl(fd_, TCGETS2, block) == 0; }

bool SerialPort::applyTermios(const struct termios2& block) { return ::ioctl(fd_, TCSETS2, &block) == 0; }

// On a closed port a setter only records its value, and the next open() applies it.
void SerialPort::reconfigureIfOpen() {
  if (isOpen()) configureTermios();
}

// The new name counts from the next open(); an open descriptor stays on the device it has.
void SerialPort::setPort(const std::string& port) {
  port_ = port;
  reconfigureIfOpen();
}

void SerialPort::setBaudRate(BaudRate baudRate) {
  // The flag picks the rate source, so whichever of the two rate setters ran last decides.
  customRateFlag_ = 0;
  baudRate_ = baudRate;
  reconfigureIfOpen();
}

void SerialPort::setCustomBaudRate(long rate) {
  customRateFlag_ = 1;
  customRate_ = rate;
  reconfigureIfOpen();
}

void SerialPort::setDataBits(int code) {
  dataBits_ = code;
  reconfigureIfOpen();
}

void SerialPort::setParity(int code) {
  parity_ = code;
  reconfigureIfOpen();
}

void SerialPort::setStopBits(int code) {
  stopBits_ = code;
  reconfigureIfOpen();
}

void SerialPort::setEcho(bool on) {
  echo_ = on;
  reconfigureIfOpen();
}

void SerialPort::setTimeout(int milliseconds) {
  if (state_ == kOpen) return;
  // The upper limit comes from VTIME, a single byte counting tenths of a second: 25500 / 100 =
  // 255.
  if (milliseconds < -1 || milliseconds > 25500) return;
  timeout_ = milliseconds;
}

bool SerialPort::configureTermios() {
  // A device without a termios2 block (not a tty) still opens: the block
  // starts from zero and applying it simply has no effect there.
  struct termios2 tio = {};
  if (!readTermios(&tio)) tio = termios2{};
  // Invalid codes are caught before anything is applied, so the line keeps its previous settings.
  if (!fillTermios(&tio)) return false;
  struct termios2 copy = tio;
  applyTermios(copy);
  return true;
}

// Changes only the bits it sets or clears here and keeps the rest of the block. The block may
// already be partly changed when it returns false.
bool SerialPort::fillTermios(struct termios2* block) const {
  struct termios2& tio = *block;

  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  if (dataBits_ < 0 || dataBits_ > 3) return false;
  tio.c_cflag &= ~CSIZE;
  tio.c_cflag |= kSizes[dataBits_];

  switch (parity_) {
    // Clears only the enable bit; PARODD keeps its value and has no effect without PARENB.
    case PARITY_NONE: tio.c_cflag &= ~PARENB; break;
    case PARITY_EVEN: tio.c_cflag |= PARENB; tio.c_cflag &= ~PARODD; break;
    case PARITY_ODD: tio.c_cflag |= PARENB | PARODD; break;
    default: return false;
  }

  switch (stopBits_) {
    case STOP_1: tio.c_cflag &= ~CSTOPB; break;
    case STOP_2: tio.c_cflag |= CSTOPB; break;
    default: return false;
  }

  tio.c_cflag &= ~CRTSCTS;
  // CREAD turns the receiver on; CLOCAL ignores the modem control lines, so a missing carrier does
  // not hold up the line.
  tio.c_cflag |= CREAD | CLOCAL;
  tio.c_cflag &= ~(CBAUD | CBAUDEX);
  // Tells the kernel to take the rate from c_ispeed and c_ospeed as plain numbers, which allows
  // rates without a code of their own. The old code bits must be cleared first, as they share the
  // field.
  tio.c_cflag |= BOTHER;

  long rate;
  if (customRateFlag_ == 0) {
    rate = baudRateValue(baudRate_);
    if (rate < 0) {
      throw std::runtime_error(std::string("baudRate passed to ") + "bool rs::SerialPort::configureTermios()" +
                               " unrecognized.");
    }
  } else {
    assert(customRateFlag_ == 1);
    rate = customRate_;
  }
  tio.c_ispeed = static_cast<speed_t>(rate);
  tio.c_ospeed = static_cast<speed_t>(rate);

  // No output processing, so an LF is not sent as CR LF.
  tio.c_oflag = 0;

  // VMIN 1 with VTIME 0 blocks until a byte arrives. VMIN 0 lets read return 0 once VTIME tenths
  // of a second pass without one; 250 ms gives 2.
  if (timeout_ == -1) {
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
  } else {
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = static_cast<cc_t>(timeout_ / 100);
  }

  // Binary data must arrive unchanged: no CR and LF translation, no stripping of the eighth bit,
  // and no XON or XOFF bytes taken out as flow control.
  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXANY | IXOFF);
  // Without ICANON a read does not wait for a whole line and VMIN and VTIME take effect; without
  // ISIG a received 0x03 raises no signal.
  tio.c_lflag &= ~(ICANON | ISIG | ECHOE | ECHONL);
  if (echo_) {
    tio.c_lflag |= ECHO;
  } else {
    tio.c_lflag &= ~ECHO;
  }
  return true;
}

}  // namespace rs
