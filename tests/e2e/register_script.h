// The fixture of the end-to-end tests of fiscal documents: a fremu on a
// fresh board, driven through its host line as a host program drives a
// register (factory number, registration, shifts, documents), with readers
// of what the board keeps: the status answers, the archive's descriptors and
// records, the identity memory and the paper, laid out as the narrow paper
// prints it.
//
// The board: factory number "0123456789", registered by the service cashier
// (20, password 30) with the INN "7701234567", the registration number
// "0001012345", the organisation "OOO Romashka", shop "Shop 1" at "Lenina 1",
// and two tax rates: code 1 "VAT 20%" contained in the sum (mode 1), code 2
// "VAT 10%" charged on the sum (mode 2); codes 3 to 5 are erased.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "encoding/coding.h"
#include "encoding/crc.h"
#include "encoding/tlv.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/little_endian.h"
#include "tests/support/temp_dir.h"

namespace register_script {

constexpr uint8_t kService = 20;
constexpr uint32_t kServicePassword = 30;
inline const std::string kFactoryNumber = "0123456789";
inline const std::string kInn = "7701234567";        // 10 digits, zero-filled to 12
inline const std::string kRegNumber = "0001012345";  // zero-filled to 16
// The service cashier's name as the cashier table is created with it
// (code page 866 for "ЦТО").
inline const std::string kServiceName = "\x96\x92\x8E";

// The archive file's layout as other tools read it.
constexpr size_t kDescriptorSize = 64;
constexpr size_t kDescriptorTable = 8;

// The identity memory's layout.
constexpr size_t kRegCheckAt = 48 + 964;
constexpr size_t kDeviceIdAt = 4080;

inline Bytes encoded(const Tlv& item) { return item.encode(); }
inline Bytes padded(const std::string& text, size_t size) {
  Bytes out = bytesOf(text);
  out.resize(size, 0);
  return out;
}

// Bytes of a file from offset on; fewer (or none) where the file ends.
inline Bytes readFileRange(const std::string& path, uint64_t offset, size_t size) {
  std::ifstream in(path, std::ios::binary);
  Bytes out(size);
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size));
  out.resize(in ? size : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return out;
}

// Paper lines as the narrow layout prints them: 44 columns, 22 in double
// size; texts count characters, as on the paper.
inline size_t columns(const std::string& utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
inline std::string centred(const std::string& text, size_t width = 44) {
  return std::string((width - columns(text)) / 2, ' ') + text;
}
inline std::string tabbed(const std::string& left, const std::string& right, size_t width = 44) {
  return left + std::string(width - columns(left) - columns(right), ' ') + right;
}
inline std::string localTime(uint32_t t) {
  const time_t when = t;
  struct tm parts;
  localtime_r(&when, &parts);
  char text[32];
  strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &parts);
  return text;
}
using Lines = std::vector<std::string>;
inline Lines join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// What one stored document looks like in the archive file.
struct StoredDocument {
  uint8_t kind = 0;
  uint32_t number = 0;
  uint32_t dateTime = 0;
  uint16_t shift = 0;
  uint32_t sign = 0;
  uint8_t cashier = 0;
  uint16_t length = 0;
  uint16_t dataCheck = 0;
  uint32_t regDocNumber = 0;
  Bytes record;   // the whole record, its kind byte first
  TlvList items;  // the record after its kind byte
};

inline const Tlv* item(const StoredDocument& doc, uint16_t tag) { return findTag(doc.items, tag); }

// How much of a stored record its data check word covers: a receipt's own
// items, up to its operation type (11054), of any other kind the whole.
inline size_t checkedLength(const Bytes& record) {
  if (record.empty() || record[0] != 3) return record.size();
  for (size_t p = 1; p + 4 <= record.size();) {
    const uint16_t tag = decodeFixed16(&record[p]);
    p += 4 + decodeFixed16(&record[p + 2]);
    if (tag == 11054) return std::min(p, record.size());
  }
  return record.size();
}

class RegisterScript : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  // Whatever a test did, the offline check passes the archive it leaves
  // (with the identity memory), and refuses one it damaged on purpose.
  void TearDown() override {
    if (!std::ifstream(archivePath())) return;
    const ProgramRun check =
        runProgramCapturing(FRARCHIVE_PATH, {"verify", archivePath(), "--eeprom", board_ + "/eeprom"});
    EXPECT_EQ(damaged_ ? 1 : 0, check.status) << check.output;
  }
  // The test damages the archive file.
  void damageOnPurpose() { damaged_ = true; }

  void start() {
    r_ = std::make_unique<RunningRegister>(board_);
    std::string failure;
    ASSERT_TRUE(r_->start(&failure)) << failure;
  }
  void restart() {
    ASSERT_EQ(0, r_->process().terminate());
    r_.reset();
    start();
  }

  int ask(uint8_t command, const Bytes& data = {}, Bytes* answer = nullptr) {
    return r_->ask(command, data, answer);
  }
  Bytes service(const Bytes& body = {}) { return credentials(kService, kServicePassword, body); }
  int add(const Tlv& item) { return ask(7, encoded(item)); }

  static Tlv taxRate(uint16_t index, uint8_t mode, uint16_t rate, const std::string& name) {
    return Tlv::stlv(static_cast<uint16_t>(13105 + index),
                     {Tlv::byte(13102, mode), Tlv::uint16(13103, rate), Tlv::text(13104, name)});
  }
  static Bytes innAndRegNumber() { return concat({padded(kInn, 12), padded(kRegNumber, 16)}); }

  void setFactoryNumber() { EXPECT_EQ(0, ask(63, service(bytesOf(kFactoryNumber)))); }
  // A registration with every item; the close answer.
  Bytes registerDevice() {
    EXPECT_EQ(0, ask(8, service()));
    for (const Tlv& item : registrationItems()) EXPECT_EQ(0, add(item)) << item.tag();
    Bytes answer;
    EXPECT_EQ(0, ask(9, innAndRegNumber(), &answer));
    return answer;
  }
  static std::vector<Tlv> registrationItems() {
    return {Tlv::text(11048, "OOO Romashka"), Tlv::text(11187, "Shop 1"), Tlv::text(11009, "Lenina 1"),
            taxRate(0, 1, 2000, "VAT 20%"), taxRate(1, 2, 1000, "VAT 10%")};
  }
  // Factory number, registration (document 1) and an open shift 1
  // (document 2).
  void registerAndOpenShift() {
    setFactoryNumber();
    registerDevice();
    ASSERT_EQ(0, ask(17, service()));
    ASSERT_EQ(0, ask(18));
  }

  // The 21 status bytes of command 48 after the factory number.
  Bytes fullStatus() {
    Bytes data;
    EXPECT_EQ(0, ask(48, {}, &data));
    return data.size() == 31 ? Bytes(data.begin() + 10, data.end()) : Bytes(21, 0xEE);
  }
  uint16_t flags() { return decodeFixed16(fullStatus().data()); }
  uint16_t shiftNumber() { return decodeFixed16(fullStatus().data() + 4); }
  uint32_t lastDocNumber() { return decodeFixed32(fullStatus().data() + 6); }
  uint16_t receiptCount() { return decodeFixed16(fullStatus().data() + 14); }
  uint8_t openDocKind() { return fullStatus()[16]; }
  // The 29 bytes of command 16: shift open, shift number, receipt count and
  // the shift status, whose last 8 bytes are the cash in the drawer.
  Bytes shortStatus() {
    Bytes data;
    EXPECT_EQ(0, ask(16, {}, &data));
    return data.size() == 29 ? data : Bytes(29, 0xEE);
  }
  uint64_t drawer() { return decodeFixed64(shortStatus().data() + 21); }

  std::string archivePath() const { return board_ + "/sd/V0XD24TX"; }
  Bytes eeprom() const { return readFileBytes(board_ + "/eeprom"); }
  std::vector<std::string> paperLines() const {
    std::vector<std::string> lines;
    std::string text = readFileText(board_ + "/paper.txt");
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
  // The paper lines printed since `mark` lines were there.
  std::vector<std::string> paperSince(size_t mark) const {
    std::vector<std::string> lines = paperLines();
    return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(mark, lines.size())), lines.end());
  }

  // Document n from its descriptor and record, both check words checked.
  StoredDocument stored(uint32_t n) const {
    StoredDocument doc;
    const Bytes descriptor =
        readFileRange(archivePath(), kDescriptorTable + kDescriptorSize * (n - 1), kDescriptorSize);
    if (descriptor.size() != kDescriptorSize) {
      ADD_FAILURE() << "no descriptor of " << n;
      return doc;
    }
    const uint8_t* d = descriptor.data();
    doc.kind = d[0];
    doc.number = decodeFixed32(d + 1);
    doc.dateTime = decodeFixed32(d + 5);
    doc.shift = decodeFixed16(d + 9);
    doc.sign = decodeFixed32(d + 11);
    doc.cashier = d[15];
    doc.length = decodeFixed16(d + 16);
    const uint64_t offset = decodeFixed32(d + 18) | uint64_t{decodeFixed32(d + 22)} << 32;
    doc.dataCheck = decodeFixed16(d + 26);
    doc.regDocNumber = decodeFixed32(d + 28);
    EXPECT_EQ(crc16(d, 38), decodeFixed16(d + 38)) << "descriptor check word of " << n;
    doc.record = readFileRange(archivePath(), offset, doc.length);
    if (doc.record.size() != doc.length || doc.length == 0) {
      ADD_FAILURE() << "no record of " << n;
      return doc;
    }
    EXPECT_EQ(crc16(doc.record.data(), checkedLength(doc.record)), doc.dataCheck) << "record check word of " << n;
    EXPECT_EQ(doc.kind, doc.record[0]);
    Tlv whole(1, Bytes(doc.record.begin() + 1, doc.record.end()));
    bool ok = false;
    doc.items = whole.toStlv(&ok);
    EXPECT_TRUE(ok) << "record of " << n;
    return doc;
  }

  // The fiscal sign of sign data, from the identity memory's device
  // identifier and factory number.
  uint32_t expectedSign(const Bytes& signData) const {
    const Bytes memory = eeprom();
    const Bytes deviceId(memory.begin() + kDeviceIdAt, memory.begin() + kDeviceIdAt + 16);
    return crc32(concat({deviceId, bytesOf(kFactoryNumber), signData}));
  }
  Bytes regCheck() const {
    const Bytes memory = eeprom();
    return Bytes(memory.begin() + kRegCheckAt, memory.begin() + kRegCheckAt + 4);
  }

  // A close answer of 12 bytes (14 with the shift number) against the stored
  // document.
  static void expectCloseAnswer(const Bytes& answer, const StoredDocument& doc, bool withShift) {
    Bytes expected = concat({le32(doc.number), le32(doc.sign), le32(doc.dateTime)});
    if (withShift) expected = concat({expected, le16(doc.shift)});
    EXPECT_EQ(expected, answer);
  }

  TempDir dir_;
  const std::string board_ = dir_.file("board");
  std::unique_ptr<RunningRegister> r_;
  bool damaged_ = false;
};

// The registration's head, a document's title and cashier line.
inline Lines head(const std::string& title) {
  return {centred("OOO Romashka"), centred("Shop 1"), centred("Lenina 1"), centred(title), tabbed("КАССИР", "ЦТО")};
}
inline Lines shiftLine(int shift) { return {"", tabbed("СМЕНА", std::to_string(shift))}; }
// The registration's foot, the date, number and sign, and the cut.
inline Lines foot(const StoredDocument& doc) {
  char sign[16];
  snprintf(sign, sizeof sign, "%010u", doc.sign);
  return {tabbed("ИНН", kInn),
          tabbed("ФН", kRegNumber),
          tabbed("ДАТА", localTime(doc.dateTime)),
          tabbed("ФД " + std::to_string(doc.number), "ВИРТ-80-Ф " + kFactoryNumber),
          centred(std::string("ФП ") + sign, 22),
          "",
          "--- cut ---"};
}

}  // namespace register_script
