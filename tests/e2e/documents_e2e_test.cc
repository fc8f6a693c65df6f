// A register's life through the host line of a running fremu, from a blank
// identity memory: factory number, registration, shift open and close,
// archive close; what is answered, stored, signed and printed at each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "encoding/coding.h"
#include "encoding/crc.h"
#include "encoding/tlv.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint8_t kService = 20;
constexpr uint32_t kServicePassword = 30;
const std::string kFactoryNumber = "0123456789";
const std::string kInn = "7701234567";          // 10 digits, zero-filled to 12
const std::string kRegNumber = "0001012345";    // zero-filled to 16

// The archive file's layout as other tools read it.
constexpr size_t kDescriptorSize = 64;
constexpr size_t kDescriptorTable = 8;
constexpr size_t kLastDocumentSlot = 16000200;

// The identity memory's layout.
constexpr size_t kFactoryNumberAt = 2;
constexpr size_t kRegCheckAt = 48 + 964;
constexpr size_t kDeviceIdAt = 4080;

Bytes encoded(const Tlv& item) { return item.encode(); }

// Paper lines as the narrow layout prints them: 44 columns, 22 in double
// size; texts count characters, as on the paper.
size_t columns(const std::string& utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
std::string centred(const std::string& text, size_t width = 44) {
  return std::string((width - columns(text)) / 2, ' ') + text;
}
std::string tabbed(const std::string& left, const std::string& right) {
  return left + std::string(44 - columns(left) - columns(right), ' ') + right;
}
std::string localTime(uint32_t t) {
  const time_t when = t;
  struct tm parts;
  localtime_r(&when, &parts);
  char text[32];
  strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &parts);
  return text;
}
using Lines = std::vector<std::string>;
Lines join(std::initializer_list<Lines> parts) {
  Lines out;
  for (const Lines& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes padded(const std::string& text, size_t size) {
  Bytes out = bytesOf(text);
  out.resize(size, 0);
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
  uint32_t regDocNumber = 0;
  TlvList items;  // the record after its kind byte
};

class RegisterLifeTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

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

  Bytes fullStatus() {
    Bytes data;
    EXPECT_EQ(0, ask(48, {}, &data));
    return data.size() == 31 ? Bytes(data.begin() + 10, data.end()) : Bytes(21, 0xEE);
  }
  uint16_t flags() { return decodeFixed16(fullStatus().data()); }
  uint16_t shiftNumber() { return decodeFixed16(fullStatus().data() + 4); }
  uint32_t lastDocNumber() { return decodeFixed32(fullStatus().data() + 6); }
  uint8_t openDocKind() { return fullStatus()[16]; }

  Bytes archive() const { return readFileBytes(board_ + "/sd/V0XD24TX"); }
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

  StoredDocument stored(uint32_t n) const {
    const Bytes file = archive();
    StoredDocument doc;
    const size_t at = kDescriptorTable + kDescriptorSize * (n - 1);
    if (file.size() < at + kDescriptorSize) return doc;
    const uint8_t* d = file.data() + at;
    doc.kind = d[0];
    doc.number = decodeFixed32(d + 1);
    doc.dateTime = decodeFixed32(d + 5);
    doc.shift = decodeFixed16(d + 9);
    doc.sign = decodeFixed32(d + 11);
    doc.cashier = d[15];
    const uint16_t length = decodeFixed16(d + 16);
    const uint64_t offset = decodeFixed32(d + 18) | uint64_t{decodeFixed32(d + 22)} << 32;
    doc.regDocNumber = decodeFixed32(d + 28);
    EXPECT_EQ(crc16(d, 38), decodeFixed16(d + 38)) << "descriptor check word of " << n;
    if (file.size() < offset + length || length == 0) return doc;
    EXPECT_EQ(crc16(file.data() + offset, length), decodeFixed16(d + 26)) << "record check word of " << n;
    EXPECT_EQ(doc.kind, file[offset]);
    Tlv whole(1, Bytes(file.begin() + static_cast<long>(offset) + 1, file.begin() + static_cast<long>(offset + length)));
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

  static Bytes le32(uint32_t v) {
    Bytes out;
    putFixed32(&out, v);
    return out;
  }
  static Bytes le16(uint16_t v) {
    Bytes out;
    putFixed16(&out, v);
    return out;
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
};

const Tlv* item(const StoredDocument& doc, uint16_t tag) { return findTag(doc.items, tag); }

// The registration's head, a document's title and cashier line.
Lines head(const std::string& title) {
  return {centred("OOO Romashka"), centred("Shop 1"), centred("Lenina 1"), centred(title), tabbed("КАССИР", "ЦТО")};
}
Lines shiftLine(int shift) { return {"", tabbed("СМЕНА", std::to_string(shift))}; }
// The registration's foot, the date, number and sign, and the cut.
Lines foot(const StoredDocument& doc) {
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
Lines countersBlock(const std::string& title, bool shift) {
  Lines out{centred(title)};
  if (!shift) out.push_back(tabbed("СМЕН", "1"));
  out.push_back(tabbed("ВНЕСЕНИЙ 0", "НА 0.00"));
  out.push_back(tabbed("ВЫПЛАТ 0", "НА 0.00"));
  out.push_back(tabbed("ВСЕГО ЧЕКОВ", "0"));
  if (shift) out.push_back(tabbed("НАЛ. В КАССЕ", "0.00"));
  for (const char* label : {"ПРОДАЖ 0", "ПОКУПОК 0", "ВОЗВРАТОВ ПРОДАЖ 0", "ВОЗВРАТОВ ПОКУПОК 0"}) {
    out.push_back(tabbed(label, "НА 0.00"));
  }
  return out;
}

TEST_F(RegisterLifeTest, FromBlankMemoryToAClosedArchive) {
  EXPECT_EQ(13, ask(48)) << "no model data before the factory number";
  setFactoryNumber();
  ASSERT_EQ(0, flags() & 0x0002);

  // Registration.
  size_t mark = paperLines().size();
  const Bytes registration = registerDevice();
  const StoredDocument fiscalization = stored(1);
  EXPECT_EQ(1, fiscalization.kind);
  EXPECT_EQ(1u, fiscalization.number);
  EXPECT_EQ(1u, fiscalization.regDocNumber);
  EXPECT_EQ(kService, fiscalization.cashier);
  expectCloseAnswer(registration, fiscalization, false);
  EXPECT_EQ(expectedSign(concat({regCheck(), le32(0), le32(fiscalization.dateTime)})), fiscalization.sign);
  ASSERT_NE(nullptr, item(fiscalization, 11037));
  EXPECT_EQ(kRegNumber, item(fiscalization, 11037)->toText());
  EXPECT_EQ(kInn, item(fiscalization, 11018)->toText());
  EXPECT_EQ("Shop 1", item(fiscalization, 11187)->toText());
  EXPECT_NE(nullptr, item(fiscalization, 13105));
  EXPECT_NE(nullptr, item(fiscalization, 13106));
  EXPECT_EQ(nullptr, item(fiscalization, 13107));
  EXPECT_EQ(nullptr, item(fiscalization, 11158)) << "the archive's first document has no earlier counters";
  EXPECT_EQ(0x0002, flags() & 0x0002);
  const Bytes memory = eeprom();
  EXPECT_EQ(padded(kRegNumber, 16), Bytes(memory.begin() + 48, memory.begin() + 64));
  EXPECT_EQ(join({head("Отчет о фискализации/перерегистрации"), foot(fiscalization)}), paperSince(mark));

  // Shift open.
  mark = paperLines().size();
  ASSERT_EQ(0, ask(17, service()));
  EXPECT_EQ(7, openDocKind());
  Bytes opening;
  ASSERT_EQ(0, ask(18, {}, &opening));
  const StoredDocument open = stored(2);
  EXPECT_EQ(7, open.kind);
  EXPECT_EQ(1, open.shift);
  EXPECT_EQ(1u, open.regDocNumber);
  expectCloseAnswer(opening, open, true);
  EXPECT_EQ(expectedSign(concat({regCheck(), le16(1), le32(2), le32(open.dateTime)})), open.sign);
  EXPECT_EQ(0x0008, flags() & 0x0008);
  EXPECT_EQ(1, shiftNumber());
  EXPECT_EQ(2u, lastDocNumber());
  EXPECT_EQ(0, openDocKind());
  EXPECT_EQ(join({head("Открытие смены"), shiftLine(1), foot(open)}), paperSince(mark));

  // Shift close.
  mark = paperLines().size();
  ASSERT_EQ(0, ask(19, service()));
  Bytes closing;
  ASSERT_EQ(0, ask(20, {}, &closing));
  const StoredDocument close = stored(3);
  EXPECT_EQ(2, close.kind);
  EXPECT_EQ(1, close.shift);
  expectCloseAnswer(closing, close, true);
  EXPECT_EQ(expectedSign(concat({regCheck(), le32(3), le16(1), le32(close.dateTime)})), close.sign);
  EXPECT_NE(nullptr, item(close, 11194));
  EXPECT_EQ(0, flags() & 0x0008);
  EXPECT_EQ(3u, lastDocNumber());
  EXPECT_EQ(join({head("Z-Отчет"), shiftLine(1), countersBlock("ИТОГИ СМЕНЫ", true), foot(close)}), paperSince(mark));

  // The status is rebuilt from the archive after a restart.
  const Bytes before = fullStatus();
  restart();
  const Bytes after = fullStatus();
  // Free space (the last field) depends on the computer's disk.
  EXPECT_EQ(Bytes(before.begin(), before.begin() + 17), Bytes(after.begin(), after.begin() + 17));

  // Archive close.
  mark = paperLines().size();
  ASSERT_EQ(0, ask(24, service()));
  Bytes closingArchive;
  ASSERT_EQ(0, ask(25, {}, &closingArchive));
  const StoredDocument archiveClose = stored(4);
  EXPECT_EQ(4, archiveClose.kind);
  expectCloseAnswer(closingArchive, archiveClose, false);
  EXPECT_EQ(expectedSign(concat({regCheck(), le32(4), le32(archiveClose.dateTime)})), archiveClose.sign);
  EXPECT_NE(nullptr, item(archiveClose, 11158));
  EXPECT_NE(nullptr, item(archiveClose, 11157));
  EXPECT_EQ(0x0020, flags() & 0x0020);
  EXPECT_EQ(join({head("Отчет о закрытии архива"), countersBlock("ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ", false),
                  countersBlock("ГРОСС ИТОГИ", false), foot(archiveClose)}),
            paperSince(mark));
  EXPECT_EQ(31, ask(17, service())) << "a closed archive takes no shift";

  restart();
  EXPECT_EQ(0x0022, flags() & 0x0022);
  EXPECT_EQ(4u, lastDocNumber());
}

}  // namespace

namespace {

Bytes tagBytes(uint16_t tag) {
  Bytes out;
  putFixed16(&out, tag);
  return out;
}

TEST_F(RegisterLifeTest, ARegistrationNamesWhatItMissesInOrderAndAPreviewStoresNothing) {
  setFactoryNumber();
  ASSERT_EQ(0, ask(8, service()));
  Bytes answer;
  EXPECT_EQ(37, ask(9, {}, &answer));
  EXPECT_EQ(tagBytes(11018), answer) << "no INN";
  // The INN and registration number stay from an earlier 28-byte finish.
  EXPECT_EQ(37, ask(9, innAndRegNumber(), &answer));
  EXPECT_EQ(tagBytes(11048), answer);
  EXPECT_EQ(37, ask(9, Bytes(27, '1'), &answer));
  EXPECT_EQ(tagBytes(11048), answer) << "a 27-byte finish changes nothing";
  const std::vector<Tlv> items = registrationItems();
  const uint16_t missingAfter[] = {11187, 11009, 13105};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(0, add(items[i]));
    EXPECT_EQ(37, ask(9, {}, &answer));
    EXPECT_EQ(tagBytes(missingAfter[i]), answer) << "after item " << items[i].tag();
  }
  EXPECT_EQ(35, add(Tlv::text(11187, std::string(256, 'p'))));
  EXPECT_EQ(0, add(Tlv::text(11187, std::string(255, 'p'))));
  EXPECT_EQ(35, add(taxRate(0, 4, 2000, "mode 4")));
  EXPECT_EQ(34, add(Tlv::text(11038, "x")));
  EXPECT_EQ(22, ask(7, Bytes{0x33, 0x2B, 0x10, 0x00, 'a'})) << "an item that runs past the data";
  ASSERT_EQ(0, add(items[3]));

  const size_t mark = paperLines().size();
  EXPECT_EQ(0, ask(32, {}, &answer));
  const Lines preview = paperSince(mark);
  // One line of the large font (34 columns) whose line feed counts in its
  // centring: (34 - 23) / 2 spaces.
  EXPECT_NE(preview.end(), std::find(preview.begin(), preview.end(), "     ПРЕДВАРИТЕЛЬНАЯ ПЕЧАТЬ"));
  ASSERT_FALSE(preview.empty());
  EXPECT_EQ("--- cut ---", preview.back());
  EXPECT_EQ(0u, lastDocNumber()) << "the preview stores nothing";
  EXPECT_EQ(1, openDocKind()) << "the registration is still in progress";

  ASSERT_EQ(0, ask(9, {}, &answer));
  EXPECT_EQ(1u, decodeFixed32(answer.data()));
  EXPECT_EQ(std::string(255, 'p'), item(stored(1), 11187)->toText());
}

TEST_F(RegisterLifeTest, RefusalsLeaveTheDocumentAsItWas) {
  setFactoryNumber();
  registerDevice();
  // A cashier without the right to register or close the archive.
  Bytes record{1, 5};
  putFixed16(&record, 0x0002);
  putFixed32(&record, 55);
  Bytes name(256, 0);
  name[0] = 'K';
  record.insert(record.end(), name.begin(), name.end());
  ASSERT_EQ(0, ask(2, service(record)));
  EXPECT_EQ(16, ask(24, credentials(5, 55)));
  EXPECT_EQ(18, ask(17, credentials(5, 56)));
  EXPECT_EQ(29, ask(18)) << "nothing begun";

  ASSERT_EQ(0, ask(17, credentials(5, 55)));
  EXPECT_EQ(28, ask(19, service()));
  EXPECT_EQ(30, ask(20)) << "the finish of another kind";
  Bytes state;
  ASSERT_EQ(0, ask(176, {}, &state));
  EXPECT_EQ(Bytes{7}, state) << "the shift open report is kept";

  ASSERT_EQ(0, add(Tlv::text(11021, "")));
  Bytes answer;
  EXPECT_EQ(37, ask(18, {}, &answer));
  EXPECT_EQ((Bytes{0x0D, 0x2B}), answer);
  ASSERT_EQ(0, add(Tlv::text(11021, "Ivanova")));
  ASSERT_EQ(0, ask(18, {}, &answer));
  EXPECT_EQ(2u, decodeFixed32(answer.data()));
  EXPECT_EQ("Ivanova", item(stored(2), 11021)->toText());
  EXPECT_EQ(5, stored(2).cashier);

  // Out of paper: no document is begun.
  writeFileText(board_ + "/printer-status", "out\n");
  EXPECT_EQ(54, ask(19, service()));
  EXPECT_EQ(29, ask(176));
  EXPECT_EQ(0, openDocKind());
  writeFileText(board_ + "/printer-status", "ok\n");

  // A cancelled document is not stored, and says so on the paper.
  ASSERT_EQ(0, ask(19, service()));
  const size_t mark = paperLines().size();
  ASSERT_EQ(0, ask(6));
  EXPECT_EQ(29, ask(6));
  EXPECT_EQ(2u, lastDocNumber());
  const Lines cancelled = paperSince(mark);
  ASSERT_FALSE(cancelled.empty());
  EXPECT_NE(cancelled.end(), std::find(cancelled.begin(), cancelled.end(), "ДОКУМЕНТ ОТМЕНЕН"));
  EXPECT_EQ("--- cut ---", cancelled.back());
}

}  // namespace
