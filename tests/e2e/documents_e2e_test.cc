// A register's life through the host line of a running fremu, from a blank
// identity memory: factory number, registration, shift open and close,
// archive close; what is answered, stored, signed and printed at each step.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "encoding/coding.h"
#include "encoding/tlv.h"
#include "tests/e2e/register_script.h"

namespace {

using namespace register_script;

using RegisterLifeTest = RegisterScript;

// Expected lines of a counters block for a register that has sold nothing. A shift block carries
// the cash in the drawer; a totals block carries the number of shifts instead, fixed at 1, so the
// totals form fits just a register that has closed exactly one shift.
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

// The steps build on each other: they store documents 1 to 4, and the numbers, flags and signs
// expected later rest on the earlier ones. The mark is taken anew before a step so that paperSince
// returns that step's slip alone and it can be compared line for line.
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
  // The signed fields differ by kind of document. A registration signs 0 between the registration
  // check and the time, although it is stored as document 1, while the archive close further down
  // signs its own number, 4, in that place.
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
  // The registration number is also written to the identity memory, filling bytes 48 to 63; the
  // expected value is padded to 16 bytes because the whole field is compared.
  EXPECT_EQ(padded(kRegNumber, 16), Bytes(memory.begin() + 48, memory.begin() + 64));
  EXPECT_EQ(join({head("Отчет о фискализации/перерегистрации"), foot(fiscalization)}), paperSince(mark));

  // Shift open.
  mark = paperLines().size();
  // A document takes two requests: 17 begins it and 18 finishes it. In between, the open kind
  // reads 7 while nothing is stored yet; the finish returns it to 0 and gives the document number
  // 2.
  ASSERT_EQ(0, ask(17, service()));
  EXPECT_EQ(7, openDocKind());
  Bytes opening;
  ASSERT_EQ(0, ask(18, {}, &opening));
  const StoredDocument open = stored(2);
  EXPECT_EQ(7, open.kind);
  EXPECT_EQ(1, open.shift);
  EXPECT_EQ(1u, open.regDocNumber);
  expectCloseAnswer(opening, open, true);
  // An opening signs the shift (2 bytes) before the document number (4 bytes). The closing below
  // signs them the other way round, so the two expectations can't share one helper without keeping
  // that order.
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
  // The 0x0008 bit follows the open shift: it was set after document 2 and has to be clear again
  // once document 3 is stored.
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
  // Both totals blocks show one shift and zeros, because the single registration makes the totals
  // since then equal to the grand totals.
  EXPECT_EQ(join({head("Отчет о закрытии архива"), countersBlock("ИТОГО С ПОСЛЕДНЕЙ РЕГИСТРАЦИИ", false),
                  countersBlock("ГРОСС ИТОГИ", false), foot(archiveClose)}),
            paperSince(mark));
  EXPECT_EQ(31, ask(17, service())) << "a closed archive takes no shift";

  restart();
  // 0x0022 joins the registration bit 0x0002 and the archive close bit 0x0020; both must still be
  // set after the restart.
  EXPECT_EQ(0x0022, flags() & 0x0022);
  EXPECT_EQ(4u, lastDocNumber());
}

}  // namespace

namespace {

// The data expected with status 37: the missing item's tag as two bytes, low byte first, so 11021
// (0x2B0D) gives 0D 2B.
Bytes tagBytes(uint16_t tag) {
  Bytes out;
  putFixed16(&out, tag);
  return out;
}

// A single registration is carried through the whole test. A finish refused with 37 leaves it
// open, so items can be added until request 9 succeeds.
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
  // Entry i is the tag still missing once items[i] is added. items[3] is held back until the bad
  // values have been tried, so the registration stays incomplete up to then.
  const uint16_t missingAfter[] = {11187, 11009, 13105};
  for (size_t i = 0; i < 3; ++i) {
    ASSERT_EQ(0, add(items[i]));
    EXPECT_EQ(37, ask(9, {}, &answer));
    EXPECT_EQ(tagBytes(missingAfter[i]), answer) << "after item " << items[i].tag();
  }
  // 255 bytes is the longest text taken here and 256 is refused. The accepted text replaces the
  // 11187 item added in the loop, which the stored document confirms at the end.
  EXPECT_EQ(35, add(Tlv::text(11187, std::string(256, 'p'))));
  EXPECT_EQ(0, add(Tlv::text(11187, std::string(255, 'p'))));
  EXPECT_EQ(35, add(taxRate(0, 4, 2000, "mode 4")));
  // Status 34 turns down a tag this document doesn't take, whereas 35 above turns down the value
  // of a tag it does take.
  EXPECT_EQ(34, add(Tlv::text(11038, "x")));
  // The header reads tag 0x2B33 and length 0x0010, which promises 16 bytes of value, but a single
  // byte follows.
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

  // The finish still gets number 1: neither the refused finishes nor the preview used up a
  // document number.
  ASSERT_EQ(0, ask(9, {}, &answer));
  EXPECT_EQ(1u, decodeFixed32(answer.data()));
  EXPECT_EQ(std::string(255, 'p'), item(stored(1), 11187)->toText());
}

TEST_F(RegisterLifeTest, RefusalsLeaveTheDocumentAsItWas) {
  setFactoryNumber();
  registerDevice();
  // A cashier without the right to register or close the archive.
  Bytes record{1, 5};
  // The record is 264 bytes: two leading bytes, the second being cashier 5, then 2 bytes of
  // rights, 4 of password (55) and a name field of 256 filled up with zeros.
  putFixed16(&record, 0x0002);
  putFixed32(&record, 55);
  Bytes name(256, 0);
  name[0] = 'K';
  record.insert(record.end(), name.begin(), name.end());
  ASSERT_EQ(0, ask(2, service(record)));
  // The right password without the right gives 16; a wrong password, 56 for 55, gives 18 on the
  // next line.
  EXPECT_EQ(16, ask(24, credentials(5, 55)));
  EXPECT_EQ(18, ask(17, credentials(5, 56)));
  EXPECT_EQ(29, ask(18)) << "nothing begun";

  ASSERT_EQ(0, ask(17, credentials(5, 55)));
  // With the shift opening in progress, beginning another document gives 28, and finishing with
  // the wrong request gives 30.
  EXPECT_EQ(28, ask(19, service()));
  EXPECT_EQ(30, ask(20)) << "the finish of another kind";
  Bytes state;
  ASSERT_EQ(0, ask(176, {}, &state));
  EXPECT_EQ(Bytes{7}, state) << "the shift open report is kept";

  // An empty text is accepted when added, yet the finish reports 11021 as missing. Adding the tag
  // again replaces the empty value, and the same document can then be finished.
  ASSERT_EQ(0, add(Tlv::text(11021, "")));
  Bytes answer;
  EXPECT_EQ(37, ask(18, {}, &answer));
  EXPECT_EQ((Bytes{0x0D, 0x2B}), answer);
  ASSERT_EQ(0, add(Tlv::text(11021, "Ivanova")));
  ASSERT_EQ(0, ask(18, {}, &answer));
  EXPECT_EQ(2u, decodeFixed32(answer.data()));
  EXPECT_EQ("Ivanova", item(stored(2), 11021)->toText());
  // Replacing the name item doesn't change who is recorded: the cashier is still the one whose
  // credentials began the document.
  EXPECT_EQ(5, stored(2).cashier);

  // Out of paper: no document is begun.
  writeFileText(board_ + "/printer-status", "out\n");
  EXPECT_EQ(54, ask(19, service()));
  EXPECT_EQ(29, ask(176));
  EXPECT_EQ(0, openDocKind());
  // Paper has to be back before the next request 19, or that would be refused with 54 as well.
  writeFileText(board_ + "/printer-status", "ok\n");

  // A cancelled document is not stored, and says so on the paper.
  ASSERT_EQ(0, ask(19, service()));
  // Taken after the document has begun, so the lines searched are those the cancellation prints.
  const size_t mark = paperLines().size();
  ASSERT_EQ(0, ask(6));
  EXPECT_EQ(29, ask(6));
  // Still 2, the shift opening: the cancelled closing took no number.
  EXPECT_EQ(2u, lastDocNumber());
  const Lines cancelled = paperSince(mark);
  ASSERT_FALSE(cancelled.empty());
  EXPECT_NE(cancelled.end(), std::find(cancelled.begin(), cancelled.end(), "ДОКУМЕНТ ОТМЕНЕН"));
  EXPECT_EQ("--- cut ---", cancelled.back());
}

}  // namespace
