// frarchive on the archive a running fremu leaves: verify passes it, with
// and without the identity memory, and finds what is damaged on purpose;
// show lists the documents and prints one with its items named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/local_time.h"
#include "encoding/coding.h"
#include "encoding/tlv.h"
#include "tests/e2e/register_script.h"

namespace {

using namespace register_script;

class FrarchiveTest : public RegisterScript {
 protected:
  // Registration, shift 1 with a deposit, a sale of 251.00, a withdrawal of
  // the whole drawer and its close: documents 1 to 6. Then the register
  // stops.
  void aShift() {
    registerAndOpenShift();
    ASSERT_EQ(0, ask(162, service()));
    ASSERT_EQ(0, ask(163, le64(50000)));
    ASSERT_EQ(0, ask(21, service({0})));
    ASSERT_EQ(0, add(Tlv::stlv(11059, {Tlv::text(11030, "Tea"), Tlv::fvln(11023, Decimal(1, 2)),
                                       Tlv::vln(11079, 12550), Tlv::byte(11199, 1), Tlv::byte(11301, 1)})));
    ASSERT_EQ(0, ask(22, concat({le64(30000), le64(0)})));
    ASSERT_EQ(0, ask(164, service()));
    ASSERT_EQ(0, ask(165, le64(75100)));  // the whole drawer: a shift closes empty
    ASSERT_EQ(0, ask(19, service()));
    ASSERT_EQ(0, ask(20));
    ASSERT_EQ(0, r_->process().terminate());
  }

  ProgramRun frarchive(const std::vector<std::string>& args) { return runProgramCapturing(FRARCHIVE_PATH, args); }
  std::string eepromPath() const { return board_ + "/eeprom"; }
};

TEST_F(FrarchiveTest, VerifyPassesTheArchiveARegisterLeaves) {
  aShift();
  const ProgramRun withKey = frarchive({"verify", archivePath(), "--eeprom", eepromPath()});
  EXPECT_EQ(0, withKey.status);
  EXPECT_EQ(archivePath() + ": sound, 6 documents\n", withKey.output);

  const ProgramRun without = frarchive({"verify", archivePath()});
  EXPECT_EQ(0, without.status);
  EXPECT_EQ("note: no identity memory given: the fiscal signs are not checked\n" + archivePath() +
                ": sound, 6 documents\n",
            without.output);

  const ProgramRun json = frarchive({"verify", archivePath(), "--eeprom", eepromPath(), "--json"});
  EXPECT_EQ(0, json.status);
  EXPECT_EQ("{\"file\":\"" + archivePath() + "\",\"documents\":6,\"sound\":true,\"findings\":[],\"notes\":[]}\n",
            json.output);
}

TEST_F(FrarchiveTest, VerifyFindsADamagedRecordAndDescriptor) {
  aShift();
  // A byte of the deposit's record (in its cashier name), then the fiscal
  // sign in the sale's descriptor.
  damageOnPurpose();
  const uint64_t depositRecord =
      decodeFixed64(readFileRange(archivePath(), kDescriptorTable + kDescriptorSize * 2 + 18, 8).data());
  ASSERT_TRUE(writeFileBytesAt(archivePath(), depositRecord + 20, {'X'}));
  Bytes sale = readFileRange(archivePath(), kDescriptorTable + kDescriptorSize * 3, kDescriptorSize);
  sale[11] ^= 1;
  ASSERT_TRUE(writeFileBytesAt(archivePath(), kDescriptorTable + kDescriptorSize * 3, sale));

  const ProgramRun run = frarchive({"verify", archivePath(), "--eeprom", eepromPath()});
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("document 3: the stored record does not read back: readDocument 3 RECORD CHECK FAILED\n"
            "document 4: the descriptor's check word is wrong\n"
            "document 4: the stored record does not read back: readDocument 4 DESCRIPTOR CHECK FAILED\n" +
                archivePath() + ": 3 findings, 6 documents\n",
            run.output);
}

TEST_F(FrarchiveTest, ShowListsTheDocumentsAndPrintsOneWithItsItemsNamed) {
  aShift();
  const ProgramRun list = frarchive({"show", archivePath()});
  EXPECT_EQ(0, list.status);
  std::vector<std::string> kinds;
  for (size_t start = 0, end; (end = list.output.find('\n', start)) != std::string::npos; start = end + 1) {
    kinds.push_back(list.output.substr(start + 8, 15));
  }
  EXPECT_EQ((std::vector<std::string>{"fiscalization  ", "shift open     ", "cash deposit   ", "receipt        ",
                                      "cash withdrawal", "shift close    "}),
            kinds);

  const StoredDocument deposit = stored(3);
  const ProgramRun one = frarchive({"show", archivePath(), "3"});
  EXPECT_EQ(0, one.status);
  char sign[16];
  snprintf(sign, sizeof sign, "%010u", deposit.sign);
  const std::string expectedStart = "document 3: cash deposit\n  time " +
                                    formatLocalTime(deposit.dateTime, "%Y-%m-%d %H:%M:%S") +
                                    ", shift 1, cashier 20, registration document 1, fiscal sign " + sign + "\n";
  EXPECT_EQ(expectedStart, one.output.substr(0, expectedStart.size()));
  EXPECT_NE(std::string::npos, one.output.find("\n  11040 document number: 3\n"));
  EXPECT_NE(std::string::npos, one.output.find("\n  11021 cashier: ЦТО\n"));
  EXPECT_NE(std::string::npos, one.output.find("\n  11031 cash: 500.00\n"));

  EXPECT_EQ(1, frarchive({"show", archivePath(), "7"}).status);
  EXPECT_EQ(2, frarchive({"show", archivePath(), "x"}).status);
}

TEST_F(FrarchiveTest, UsageAndUnreadableFiles) {
  const ProgramRun help = frarchive({"--help"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ(0u, help.output.find("usage: frarchive verify FILE [--eeprom FILE] [--json]\n"));
  EXPECT_EQ("", frarchive({"verify"}).output) << "usage goes to standard error";
  EXPECT_EQ(2, frarchive({"verify"}).status);
  EXPECT_EQ(2, frarchive({"check", archivePath()}).status);
  EXPECT_EQ(2, frarchive({"verify", board_ + "/none"}).status);
  EXPECT_EQ(2, frarchive({"verify", archivePath(), "--eeprom", board_ + "/none"}).status);
  EXPECT_EQ(1, frarchive({"show", board_ + "/none"}).status);
}

}  // namespace
