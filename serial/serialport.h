// rs::SerialPort: one Linux tty line with its settings kept in the object and
// applied through termios2, so that any numeric rate can be set.
//
// Construction records settings only; open() opens and configures the line.
// Reads and writes are single calls: short transfers are not retried here.
// An instance is used by one thread only and has no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct termios2;

namespace rs {

// The classic Unix rate list in order; the code is the index.
enum BaudRate {
  BAUD_0, BAUD_50, BAUD_75, BAUD_110, BAUD_134, BAUD_150, BAUD_200, BAUD_300, BAUD_600, BAUD_1200,
  BAUD_1800, BAUD_2400, BAUD_4800, BAUD_9600, BAUD_19200, BAUD_38400, BAUD_57600, BAUD_115200,
  BAUD_230400, BAUD_460800,
};

enum DataBits { DATA_5 = 0, DATA_6 = 1, DATA_7 = 2, DATA_8 = 3 };
enum Parity { PARITY_NONE = 0, PARITY_EVEN = 1, PARITY_ODD = 2 };
enum StopBits { STOP_1 = 0, STOP_2 = 1 };

// Rate in bit/s of a BaudRate code; -1 for a code outside the list.
long baudRateValue(int code);

class SerialPort {
 public:
  SerialPort(const std::string& port, BaudRate baudRate);
  SerialPort(const std::string& port, long customRate);
  SerialPort(const std::string& port, BaudRate baudRate, int dataBits, int parity, int stopBits);
  virtual ~SerialPort();

  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Opens the device (O_RDWR | O_NOCTTY | O_DSYNC) and applies the settings;
  // an open port is closed first. An exclusive port also claims the line
  // (serial/line_claim.h) before it changes any setting; when another
  // program holds it the open fails and lineInUse() says so.
  bool open();
  int close();
  // Open with any descriptor, 0 included.
  bool isOpen() const;

  // One read call of up to n bytes: -1 on an error or without descriptor, 0
  // when nothing arrived within the timeout (out unchanged), else the count,
  // with out replaced by exactly the bytes read.
  int read(std::string& out, size_t n);
  int read(std::vector<uint8_t>& out, size_t n);
  // One write call of all the bytes; -1 when not open.
  int write(const std::string& bytes);
  int write(const std::vector<uint8_t>& bytes);
  // Bytes waiting in the input queue; -1 when not open.
  int bytesAvailable() const;

  bool readTermios(struct termios2* block) const;
  bool applyTermios(const struct termios2& block);

  void setPort(const std::string& port);
  void setBaudRate(BaudRate baudRate);
  void setCustomBaudRate(long rate);
  void setDataBits(int code);
  void setParity(int code);
  void setStopBits(int code);
  void setEcho(bool on);
  // Accepted only while closed and only for -1 (wait for a byte), 0 (return
  // at once) or 1..25500 ms (in tenths of a second); otherwise ignored.
  void setTimeout(int milliseconds);
  // Whether open() claims the line for this port alone (off by default).
  // Takes effect at the next open.
  void setExclusive(bool on) { exclusive_ = on; }
  // True when the last open() failed because another program holds the line.
  bool lineInUse() const { return lineInUse_; }

  const std::string& port() const { return port_; }
  int timeout() const { return timeout_; }
  int descriptor() const { return fd_; }

  // Applies every setting to the open descriptor. False for an invalid data
  // bits, parity or stop bits code; throws std::runtime_error for a rate code
  // outside the list.
  bool configureTermios();
  // The settings written into a termios2 block (what configureTermios
  // applies), with the same results.
  bool fillTermios(struct termios2* block) const;

 private:
  enum State { kClosed = 0, kOpen = 1 };

  void reconfigureIfOpen();

  State state_ = kClosed;
  std::string port_;
  int customRateFlag_ = 0;
  int baudRate_ = BAUD_57600;
  long customRate_ = 0;
  int dataBits_ = DATA_8;
  int parity_ = PARITY_NONE;
  int stopBits_ = STOP_1;
  int fd_ = -1;
  bool echo_ = false;
  int timeout_ = -1;
  bool exclusive_ = false;
  bool exclusiveMode_ = false;  // the terminal's exclusive mode was set by this open
  bool lineInUse_ = false;
};

}  // namespace rs
