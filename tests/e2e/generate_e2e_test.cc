// frarchive generate writes what a register writes: verify finds the
// archive sound, and a fremu started on it with the identity memory takes
// it as its own and goes on storing documents after it.
#include <gtest/gtest.h>

#include <regex>

#include "board/emulated_board.h"
#include "documents/receipt_operation.h"
#include "encoding/coding.h"
#include "storage/cashier_table.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/little_endian.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(GenerateTest, AFremuOnAGeneratedArchiveGoesOnWithIt) {
  TempDir dir;
  const std::string board = dir.file("board");
  ASSERT_TRUE(board::makeDirectories(board + "/sd"));
  const std::string archive = board + "/sd/V0XD24TX", eeprom = board + "/eeprom";

  // 1 + 3 shifts of 104 documents + one of 37 (33 receipts). Standard
  // output says what was made; standard error, not a terminal here, has
  // the summary line alone.
  const SeparateRun made = runProgramSeparately(FRARCHIVE_PATH, {"generate", archive, "350", "--eeprom", eeprom});
  ASSERT_EQ(made.status, 0) << made.output << made.errors;
  EXPECT_TRUE(std::regex_match(made.output, std::regex(archive + ": 350 documents, 4 shifts, 333 receipts, the last "
                                                                 "at [-0-9: ]+; identity memory " + eeprom + "\n")))
      << made.output;
  EXPECT_TRUE(std::regex_match(made.errors, std::regex("frarchive generate: 350 documents in [0-9]+\\.[0-9] s\n")))
      << made.errors;
  ProgramRun run = runProgramCapturing(FRARCHIVE_PATH, {"verify", archive, "--eeprom", eeprom});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, archive + ": sound, 350 documents\n");
  // Never over an archive that is there.
  run = runProgramCapturing(FRARCHIVE_PATH, {"generate", archive, "10", "--eeprom", dir.file("other")}, true);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, "frarchive: " + archive + " not generated: will not overwrite an existing file\n");

  RunningRegister r(board);
  std::string failure;
  ASSERT_TRUE(r.start(&failure)) << failure;
  const Bytes service = credentials(20, kDefaultServicePassword);
  const Tlv bread = Tlv::stlv(kPositionTag, {Tlv::text(kItemNameTag, "Bread"), Tlv::vln(kPriceTag, 4500),
                                             Tlv::fvln(kQuantityTag, Decimal(1000, 2000)), Tlv::byte(kVatCodeTag, 1),
                                             Tlv::byte(kSectionNumberTag, 3)});
  Bytes answer;
  EXPECT_EQ(r.ask(17, service), 0);
  EXPECT_EQ(r.ask(18, {}, &answer), 0);
  ASSERT_GE(answer.size(), 4u);
  EXPECT_EQ(decodeFixed32(answer.data()), 351u);  // the shift opening after the 350
  EXPECT_EQ(r.ask(21, concat({service, {0}})), 0);
  EXPECT_EQ(r.ask(7, bread.encode()), 0);
  EXPECT_EQ(r.ask(22, concat({le64(10000), le64(0)}), &answer), 0);
  ASSERT_GE(answer.size(), 4u);
  EXPECT_EQ(decodeFixed32(answer.data()), 352u);
  EXPECT_EQ(r.process().terminate(), 0);

  run = runProgramCapturing(FRARCHIVE_PATH, {"verify", archive, "--eeprom", eeprom});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, archive + ": sound, 352 documents\n");
}

}  // namespace
