// Link-level commands, the printer commands and the paper of a running fremu.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "encoding/coding.h"
#include "encoding/tlv.h"
#include "storage/identity_layout.h"
#include "storage/model_data.h"
#include "storage/reg_data.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/cp866.h"
#include "tests/support/identity_records.h"
#include "tests/support/temp_dir.h"

namespace {

// Drives a running register through its host commands and checks the answers, the files in its
// board directory and the printed text. The fixture runs the process on a temporary directory, and
// ask() sends a command and returns its result code. Tests act on the device through files there:
// printer-status while it runs, eeprom while it is stopped. Persistence is checked by starting a
// second process on the same directory. The password here must match the one start() passes.
constexpr uint32_t kService = 30;

class RegisterTest : public ::testing::Test {
 protected:
  void start() {
    register_ = std::make_unique<RunningRegister>(board(), std::vector<std::string>{"--service-password", "30"});
    std::string failure;
    ASSERT_TRUE(register_->start(&failure)) << failure;
  }
  void restart() {
    // The old process must be gone before start() replaces it, so that the new one finds the
    // finished files in the same directory.
    ASSERT_EQ(0, register_->process().terminate());
    start();
  }

  std::string board() const { return dir_.file("board"); }
  std::string paper() const { return readFileText(board() + "/paper.txt"); }
  void setPrinter(const std::string& status) { writeFileText(board() + "/printer-status", status); }
  int ask(uint8_t command, const Bytes& data = {}, Bytes* answer = nullptr) {
    return register_->ask(command, data, answer);
  }
  // Reads the two flag bytes at offset 10 of the answer to command 48. A wrong length records a
  // failure and gives 0 instead of reading past the data. The factory number must be set first,
  // since a blank device answers 13.
  uint16_t fullStatusFlags() {
    Bytes status;
    EXPECT_EQ(0, ask(48, {}, &status));
    EXPECT_EQ(31u, status.size());
    return status.size() == 31 ? decodeFixed16(status.data() + 10) : 0;
  }

  // Writes a valid registration record for the device into its memory.
  void registerDevice(const Bytes& deviceId, const std::string& factoryNumber) {
    RegData reg = validRegistration(factoryNumber, deviceId, "0000000001012345");
    reg.setUserName("OOO ROMASHKA");  // not part of the check word
    ASSERT_TRUE(reg.verifyCheck(factoryNumber, deviceId));
    Bytes eeprom = readFileBytes(board() + "/eeprom");
    const Bytes image = reg.image();
    // Replaces the record in place and keeps the rest of the memory. The copy cannot grow the
    // buffer, so the file must already reach past the record. Call this between terminate() and
    // start().
    std::copy(image.begin(), image.end(), eeprom.begin() + identity_layout::kRegDataOffset);
    writeFileText(board() + "/eeprom", textOf(eeprom));
  }

  TempDir dir_;
  std::unique_ptr<RunningRegister> register_;
};

TEST_F(RegisterTest, BlankIdentityAnswers) {
  start();
  // These commands give 13 until command 63 has set the factory number; 50 and 51 answer without
  // it.
  EXPECT_EQ(13, ask(16));
  EXPECT_EQ(13, ask(48));
  EXPECT_EQ(13, ask(49));
  Bytes info;
  EXPECT_EQ(0, ask(50, {}, &info));
  EXPECT_EQ(27u, info.size());
  EXPECT_EQ(0, ask(51, {1, 2, 3}, &info));
  EXPECT_EQ((Bytes{0, 0, 5}), info);
  EXPECT_EQ(38, ask(68, {0x1D, 0x2B}));
  // The request is a two-byte tag, low byte first: 1D 2B is 0x2B1D = 11037. A third byte gives 22
  // rather than 38, even with no registration.
  EXPECT_EQ(22, ask(68, {0x1D, 0x2B, 0x00}));
}

TEST_F(RegisterTest, StartUpSlipOfABlankDevice) {
  start();
  const std::string text = paper();
  EXPECT_NE(std::string::npos, text.find("НЕ УСТАНОВЛЕН ЗАВОДСКОЙ НОМЕР\n")) << text;
  EXPECT_NE(std::string::npos, text.find("--- cut ---\n")) << text;
  EXPECT_EQ(std::string::npos, text.find("ИНН"));
}

TEST_F(RegisterTest, IdentityAnswersOnceSetAndRegistered) {
  start();
  ASSERT_EQ(0, ask(63, credentials(20, kService, bytesOf("0123456789"))));
  Bytes model;
  ASSERT_EQ(0, ask(49, {}, &model));
  ASSERT_EQ(44u, model.size());
  EXPECT_EQ((Bytes{0x13, 0x82}), Bytes(model.begin(), model.begin() + 2));
  EXPECT_EQ(bytesOf("0123456789"), Bytes(model.begin() + 2, model.begin() + 12));
  EXPECT_EQ(24, ask(63, credentials(20, kService, bytesOf("1111111111"))));
  Bytes shortStatus;
  EXPECT_EQ(0, ask(16, {}, &shortStatus));
  EXPECT_EQ(29u, shortStatus.size());

  Bytes info;
  ASSERT_EQ(0, ask(50, {}, &info));
  // The device id is the last 16 of the 27 bytes. It is fetched before the process stops because
  // the registration record is checked against it.
  const Bytes deviceId(info.begin() + 11, info.end());
  ASSERT_EQ(0, register_->process().terminate());
  registerDevice(deviceId, "0123456789");
  start();
  Bytes answer;
  // On a registered device a tag without a value succeeds with an empty answer, where a blank one
  // gives 38.
  ASSERT_EQ(0, ask(68, {0x1B, 0x2B}, &answer));  // 11035: not held
  EXPECT_TRUE(answer.empty());
  ASSERT_EQ(0, ask(68, {0x0A, 0x2B}, &answer));  // 11018: the INN
  Tlv inn;
  ASSERT_TRUE(inn.decode(answer));
  EXPECT_EQ(11018, inn.tag());
  EXPECT_EQ(bytesOf("7701234567"), inn.value());
  // The slip of a registered device names the user and ends with INN and number.
  const std::string text = paper();
  EXPECT_NE(std::string::npos, text.find("ЗН 0123456789")) << text;
  EXPECT_NE(std::string::npos, text.find("OOO ROMASHKA")) << text;
  EXPECT_NE(std::string::npos, text.find("7701234567\n")) << text;
}

TEST_F(RegisterTest, PrinterStatusReachesTheFlagsAndCommand192) {
  start();
  ASSERT_EQ(0, ask(63, credentials(20, kService, bytesOf("0123456789"))));
  EXPECT_EQ(0, ask(192));
  setPrinter("near-end\n");
  EXPECT_EQ(0, ask(192));
  // Near-end only sets 0x2000 and the result stays 0. Paper out replaces it with 0x4000 and gives
  // 54; offline then adds 0x1000, making 0x5000.
  EXPECT_EQ(0x2000, fullStatusFlags() & 0x7000);
  setPrinter("out\n");
  EXPECT_EQ(54, ask(192));
  EXPECT_EQ(0x4000, fullStatusFlags() & 0x7000);
  setPrinter("offline\n");
  EXPECT_EQ(53, ask(192));
  EXPECT_EQ(0x5000, fullStatusFlags() & 0x7000);  // offline; the paper flags stay as they were
  setPrinter("ok\n");
  // No command 192 comes before this read, so the flags must follow the printer without it.
  EXPECT_EQ(0, fullStatusFlags() & 0x7000);
}

TEST_F(RegisterTest, PrintedTextComesBackLaidOut) {
  start();
  Bytes request = {0x00, 0x01, 0x00, 0x10};
  const std::string text = cp866("ИТОГО\tX");
  request.insert(request.end(), text.begin(), text.end());
  EXPECT_EQ(0, ask(195, request));
  // The tab becomes padding that fills the line: 5 + 38 + 1 = 44 columns.
  EXPECT_NE(std::string::npos, paper().find("ИТОГО" + std::string(38, ' ') + "X\n\n--- cut ---\n")) << paper();
  // On the line: the set-up, then the attribute prefix (narrow paper: ESC a 0;
  // spacing code 0: ESC 3 1; font 0: ESC ! 1; GS B 0), then the padded text.
  const Bytes sent = readFileBytes(board() + "/paper.bin");
  Bytes expected = {0x1D, 0x64, 0x00, 0x1D, 0x50, 0x00, 0x00, 0x1B, 0x74, 0x07,
                    0x1B, 0x61, 0x00, 0x1B, 0x33, 0x01, 0x1B, 0x21, 0x01, 0x1D, 0x42, 0x00};
  expected.insert(expected.end(), text.begin(), text.begin() + 5);
  EXPECT_NE(sent.end(), std::search(sent.begin(), sent.end(), expected.begin(), expected.end()));
  EXPECT_EQ(0, ask(196, bytesOf("RAW\n")));
  EXPECT_EQ(22, ask(196));
  EXPECT_EQ(0, ask(197));
  EXPECT_NE(std::string::npos, paper().find("RAW\n\n--- cut ---\n")) << paper();
}

TEST_F(RegisterTest, PaperWidthSetting) {
  start();
  Bytes width;
  EXPECT_EQ(0, ask(193, credentials(20, kService, {1}), &width));
  EXPECT_EQ(Bytes{60}, width);
  // Reading the default 60 must not store it.
  EXPECT_FALSE(std::ifstream(board() + "/nv/PRINTER_SETTINGS").good());
  EXPECT_EQ(22, ask(194, credentials(20, kService, {1})));
  EXPECT_EQ(20, ask(194, credentials(20, kService, {2, 5})));
  EXPECT_EQ(0, ask(194, credentials(20, kService, {1, 80})));
  EXPECT_EQ(Bytes{80}, readFileBytes(board() + "/nv/PRINTER_SETTINGS"));
  // The wide layout right-aligns by a printer command, not by padding.
  EXPECT_EQ(0, ask(195, {0x00, 0x02, 0x00, 0x00, 'Z'}));
  EXPECT_NE(std::string::npos, paper().find("\nZ\n")) << paper();
  restart();
  EXPECT_EQ(0, ask(193, credentials(20, kService, {1}), &width));
  EXPECT_EQ(Bytes{80}, width);
}

}  // namespace
