// PrinterPort: the receipt printer on its serial line (57600 bit/s, 8N1,
// 200 ms read timeout). It initialises the printer, asks for the paper sensor
// status and turns the answer into the printer flags of the device status and
// a result code, and writes rendered documents with a fixed set-up in front.
//
// The printer line's own command bytes live here (rendered forms carry the
// rest, see printing/escpos.h):
//   initialise      1B 40           ESC @
//   status request  1B 76           ESC v: the printer answers one byte;
//                                   bits 0+1 both set: paper near its end,
//                                   bits 2+3 both set: paper out
//   set-up 1        1D 64 00        sent unchanged before each document
//   set-up 2        1D 50 00 00     GS P 0 0, default motion units
//   code page       1B 74 07        ESC t 7, the Cyrillic code page 866
//   feed and cut    1B 33 FF 0A 1B 69
//
// The line is opened by ensureOpen at start-up; a line that is not open then
// (a printer not ready at boot) is opened again by every later operation
// before it writes. While it stays closed every operation answers 53 without
// writing, and queryStatus and printDocument set printerOffline.
//
// Owned by the core worker; used on the main thread only; no lock. The flags
// it sets are written under the status lock.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "device/device.h"
#include "base/bytes.h"
#include "serial/serialport.h"

namespace printerbytes {
const Bytes kInitialise = {0x1B, 0x40};
const Bytes kStatusRequest = {0x1B, 0x76};
const Bytes kSetUp1 = {0x1D, 0x64, 0x00};
const Bytes kSetUp2 = {0x1D, 0x50, 0x00, 0x00};
const Bytes kCodePage = {0x1B, 0x74, 0x07};
const Bytes kFeedAndCut = {0x1B, 0x33, 0xFF, 0x0A, 0x1B, 0x69};
}  // namespace printerbytes

// The line under the printer port: the printer's serial line, or in tests a
// scripted printer.
class PrinterLine {
 public:
  virtual ~PrinterLine() = default;
  virtual bool isOpen() = 0;
  virtual bool open() = 0;
  // One read of up to n bytes, with the serial port's results: -1 error, 0
  // nothing within the timeout, else the count.
  virtual int read(Bytes& out, size_t n) = 0;
  // Writes to a line that is not open do nothing.
  virtual int write(const Bytes& bytes) = 0;
};

class SerialPrinterLine : public PrinterLine {
 public:
  explicit SerialPrinterLine(const std::string& path);
  bool isOpen() override { return port_.isOpen(); }
  bool open() override { return port_.open(); }
  int read(Bytes& out, size_t n) override { return port_.read(out, n); }
  int write(const Bytes& bytes) override { return port_.write(bytes); }

 private:
  rs::SerialPort port_;
};

class PrinterPort {
 public:
  using Sleeper = std::function<void(int milliseconds)>;

  // The printer on the board's printer line; nothing is opened yet.
  explicit PrinterPort(Device& device);
  // Any line (tests); null stands for a missing port object. `sleep` stands
  // for sleepMs.
  PrinterPort(Device& device, std::unique_ptr<PrinterLine> line, Sleeper sleep);

  void ensureOpen();
  // 0, 53 (no answer, or the line cannot be opened) or 54 (paper out);
  // refreshes the printer flags.
  int queryStatus();
  // Initialise, wait until the printer reports ready, send the set-up.
  int initPrinter();
  int preparePrinter();
  // preparePrinter, the bytes in one write, then queryStatus.
  int printDocument(const Bytes& bytes);
  int writeRaw(const Bytes& bytes);
  int feedAndCut();

 private:
  // Opens a closed line; whether the line is open now.
  bool lineOpen();
  // The answer of a printer that cannot be reached.
  int offline();

  Device& device_;
  std::unique_ptr<PrinterLine> line_;
  Sleeper sleep_;
};
