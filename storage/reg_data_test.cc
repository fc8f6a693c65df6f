/*
 * Pins down the 968-byte image of a registration record, the 32-byte entries inside it and the
 * rules built on them. Many cases start from completeRegistration(), change one thing, then look
 * at the raw image, the validity, the check word or the tagged answers. The check in that starting
 * record was made with kFactoryNumber and kDeviceId, so verifying it needs the same two constants.
 * The answer cases go through answer(), and the allTags cases join single answers to form the
 * expected bytes.
 */
#include "storage/reg_data.h"

#include <gtest/gtest.h>

#include "encoding/coding.h"
#include "encoding/crc.h"
#include "tests/support/identity_records.h"

namespace {

const Bytes kDeviceId(16, 0xA5);
const char kFactoryNumber[] = "0123456789";

// A registration that passes every validity rule once its check is applied.
RegData completeRegistration() {
  RegData reg = validRegistration(kFactoryNumber, kDeviceId);
  // The check word covers neither the archive number nor the entries, so setting them after the
  // check was applied keeps the record valid.
  reg.setArchiveNumber(77);
  // The top two bits of the word are the kind and the low 14 the number: 0x4000 | 2000 is kind 1,
  // number 2000, or 0x47D0.
  reg.setEntry(0, RegEntry(0x4000 | 2000, "VAT 20%"));
  return reg;
}

TEST(RegData, DefaultImageIsZeroExceptTheEntryWords) {
  const RegData reg;
  Bytes expected(968, 0);
  // The five entries fill bytes 796 to 955. An unset entry has the word 0xC000, low byte first, so
  // the 0xC0 lands on the second byte: 797, 829 and so on up to 925.
  for (int i = 0; i < 5; ++i) expected[796 + 32 * i + 1] = 0xC0;
  EXPECT_EQ(expected, reg.image());
  EXPECT_FALSE(reg.isValid());
  EXPECT_FALSE(reg.hasEntry());
}

TEST(RegData, FieldsSitAtTheirOffsets) {
  const Bytes image = completeRegistration().image();
  ASSERT_EQ(968u, image.size());
  // The explicit length of 16 keeps the padding zeros in the expected string; built from the
  // literal alone it would end at the first zero.
  EXPECT_EQ(std::string("0001012345\0\0\0\0\0\0", 16),
            std::string(image.begin(), image.begin() + 16));
  EXPECT_EQ("7701234567", std::string(image.begin() + 16, image.begin() + 26));
  // The user name, place and address take 256 bytes each, hence the starts 28, 284 and 540, with
  // the entries following at 796.
  EXPECT_EQ('U', image[28]);
  EXPECT_EQ('S', image[284]);
  EXPECT_EQ("Street 1", std::string(image.begin() + 540, image.begin() + 548));
  EXPECT_EQ((Bytes{0xD0, 0x47}), Bytes(image.begin() + 796, image.begin() + 798));
  EXPECT_EQ('V', image[798]);
  // The time 1700000000 is 0x6553F100, stored low byte first. The archive number follows at 960
  // and the check word fills the last four bytes.
  EXPECT_EQ((Bytes{0x00, 0xF1, 0x53, 0x65}), Bytes(image.begin() + 956, image.begin() + 960));
  EXPECT_EQ((Bytes{77, 0, 0, 0}), Bytes(image.begin() + 960, image.begin() + 964));
}

TEST(RegData, ImageRoundTripsByteForByte) {
  Bytes image = completeRegistration().image();
  image[798 + 25] = 'j';  // junk after the terminator of a name
  image[900] = 0x33;      // junk in the name of an entry not in use
  image[1] = 0;           // a registration number cut short
  RegData reg;
  // setImage judges only the size. It accepts the shortened number and the junk and keeps them, so
  // an image read from storage can be written back unchanged.
  ASSERT_TRUE(reg.setImage(image));
  EXPECT_EQ(image, reg.image());
  EXPECT_FALSE(reg.setImage(Bytes(967, 0)));
  EXPECT_EQ(image, reg.image());
}

TEST(RegData, FullTextFieldReadsWithOneZeroByte) {
  RegData reg;
  // Sixteen characters leave no room for a terminator in the 16-byte field. The getter then
  // returns the whole field plus one zero byte, 17 characters, while a shorter text comes back
  // without any.
  ASSERT_TRUE(reg.setRegNumber("1234567890123456"));
  EXPECT_EQ(std::string("1234567890123456\0", 17), reg.regNumber());
  ASSERT_TRUE(reg.setUserInn("123456789012"));
  EXPECT_EQ(std::string("123456789012\0", 13), reg.userInn());
  ASSERT_TRUE(reg.setAddress(std::string(256, 'a')));
  EXPECT_EQ(std::string(256, 'a') + '\0', reg.address());
  ASSERT_TRUE(reg.setUserInn("1234567890"));
  EXPECT_EQ("1234567890", reg.userInn());
}

TEST(RegData, TextLongerThanItsFieldChangesNothing) {
  RegData reg = completeRegistration();
  const Bytes before = reg.image();
  EXPECT_FALSE(reg.setRegNumber("12345678901234567"));
  EXPECT_FALSE(reg.setUserInn("1234567890123"));
  EXPECT_FALSE(reg.setUserName(std::string(257, 'n')));
  EXPECT_FALSE(reg.setPlace(std::string(257, 'p')));
  // The byte beyond the field has to be nonzero here, because one extra zero byte is what the
  // getter itself adds to a full field.
  EXPECT_FALSE(reg.setAddress(std::string(256, 'a') + 'b'));
  EXPECT_EQ(before, reg.image());
}

TEST(RegData, FullFieldTextAsReadSetsItAgain) {
  RegData reg;
  ASSERT_TRUE(reg.setRegNumber("1234567890123456"));
  RegData copy;
  // The text passed is 17 bytes long for a 16-byte field. The setter has to take it because the
  // last byte is zero; otherwise a full number could not be copied from one record to another.
  ASSERT_TRUE(copy.setRegNumber(reg.regNumber()));
  EXPECT_EQ(reg.regNumber(), copy.regNumber());
}

TEST(RegData, SetterZeroFillsTheField) {
  RegData reg;
  reg.setUserName("A long name");
  reg.setUserName("B");
  EXPECT_EQ("B", reg.userName());
  const Bytes image = reg.image();
  // Everything after the "B" at byte 28 must be zero, or the tail of the longer name would stay in
  // the image.
  EXPECT_EQ(Bytes(255, 0), Bytes(image.begin() + 29, image.begin() + 284));
}

TEST(RegData, ValidityRules) {
  struct Case {
    const char* what;
    void (*change)(RegData&);
  } invalid[] = {
      {"no number", [](RegData& r) { r.setRegNumber(""); }},
      {"no inn", [](RegData& r) { r.setUserInn(""); }},
      {"no user", [](RegData& r) { r.setUserName(""); }},
      {"no place", [](RegData& r) { r.setPlace(""); }},
      {"no address", [](RegData& r) { r.setAddress(""); }},
      {"time 0", [](RegData& r) { r.setRegDateTime(0); }},
      {"time of an erased memory", [](RegData& r) { r.setRegDateTime(0xFFFFFFFFu); }},
  };
  // Proves that the starting record is valid, so each failure in the loop comes from the one
  // change made there.
  EXPECT_TRUE(completeRegistration().isValid());
  for (const Case& c : invalid) {
    RegData reg = completeRegistration();
    c.change(reg);
    EXPECT_FALSE(reg.applyCheck(kFactoryNumber, kDeviceId)) << c.what;
    EXPECT_FALSE(reg.isValid()) << c.what;
  }
  RegData unchecked = completeRegistration();
  Bytes image = unchecked.image();
  // Clears only the check word, bytes 964 to 967. All other fields stay good, so a zero check word
  // is enough to make the record invalid.
  std::fill(image.begin() + 964, image.end(), 0);
  ASSERT_TRUE(unchecked.setImage(image));
  EXPECT_FALSE(unchecked.isValid());
}

TEST(RegData, ARegistrationAfterJanuary2038IsValid) {
  // 0x80000000 is the first second that a signed 32-bit time cannot hold, and 0xFFFFFFFE is one
  // below the refused 0xFFFFFFFF. A signed comparison would see both as negative.
  for (uint32_t when : {0x80000000u, 0xFFFFFFFEu}) {
    RegData reg = completeRegistration();
    reg.setRegDateTime(when);
    EXPECT_TRUE(reg.applyCheck(kFactoryNumber, kDeviceId)) << when;
    EXPECT_TRUE(reg.verifyCheck(kFactoryNumber, kDeviceId)) << when;
    // The stored bytes are the plain unsigned time.
    const Bytes image = reg.image();
    EXPECT_EQ(decodeFixed32(&image[956]), when);
  }
}

TEST(RegData, ValidityDoesNotNeedEntries) {
  RegData reg = completeRegistration();
  reg.setEntry(0, RegEntry());
  EXPECT_TRUE(reg.applyCheck(kFactoryNumber, kDeviceId));
}

TEST(RegData, CheckWordIsTheCrcOfNumberInnFactoryNumberAndDeviceId) {
  RegData reg = completeRegistration();
  // The parts are joined without padding or separators: 10 + 10 + 10 characters and 16 device
  // bytes make 46 bytes under the CRC.
  Bytes text = bytesOf(std::string("0001012345") + "7701234567" + kFactoryNumber);
  text.insert(text.end(), kDeviceId.begin(), kDeviceId.end());
  EXPECT_EQ(crc32(text), reg.regCheck());
  EXPECT_TRUE(reg.verifyCheck(kFactoryNumber, kDeviceId));
  EXPECT_FALSE(reg.verifyCheck("0123456780", kDeviceId));
  EXPECT_FALSE(reg.verifyCheck(kFactoryNumber, Bytes(16, 0)));
}

TEST(RegData, CheckWordOfAFullNumberIncludesItsZeroByte) {
  RegData reg = completeRegistration();
  reg.setRegNumber("1234567890123456");
  // An empty factory number and device id leave just the number and the INN under the CRC: 16 + 1
  // + 10 = 27 bytes, the extra one being the zero that regNumber() adds to a full field.
  reg.applyCheck("", {});
  EXPECT_EQ(crc32(bytesOf(std::string("1234567890123456") + '\0' + "7701234567")), reg.regCheck());
}

TEST(RegData, VerifyOfAnInvalidRecordFails) {
  RegData reg = completeRegistration();
  reg.setPlace("");
  // The check word still matches: it does not cover the place.
  EXPECT_FALSE(reg.verifyCheck(kFactoryNumber, kDeviceId));
}

TEST(RegData, EqualityIgnoresArchiveNumberAndEntries) {
  const RegData base = completeRegistration();
  RegData other = base;
  other.setArchiveNumber(1);
  other.setEntry(3, RegEntry(5, "X"));
  EXPECT_EQ(base, other);
  struct Case {
    const char* what;
    void (*change)(RegData&);
  } differing[] = {
      {"number", [](RegData& r) { r.setRegNumber("1"); }},
      {"inn", [](RegData& r) { r.setUserInn("1"); }},
      {"user", [](RegData& r) { r.setUserName("1"); }},
      {"place", [](RegData& r) { r.setPlace("1"); }},
      {"address", [](RegData& r) { r.setAddress("1"); }},
      {"time", [](RegData& r) { r.setRegDateTime(1); }},
      {"check", [](RegData& r) { r.applyCheck("", {}); }},
  };
  for (const Case& c : differing) {
    RegData changed = base;
    // The "check" case recomputes the check without factory number and device id, which gives a
    // different check word for the same registration.
    c.change(changed);
    EXPECT_NE(base, changed) << c.what;
  }
}

TEST(RegData, DigitChecksOfNumberAndInn) {
  struct Case {
    std::string regNumber;
    bool valid;
  } numbers[] = {
      {"1234567890123456", true},
      {"1234567890", true},
      {"123456789012", true},
      {"123456789", false},
      {"12345678901234a6", false},
      {"", false},
      {std::string("1234567890") + '\0' + "12345", false},
      {std::string("12345678901") + '\0' + '\0' + "9", false},
      {std::string("123456789012345") + '\0', true},
  };
  // Ten digits pass and nine do not. Digits that resume after a zero byte are refused, but fifteen
  // digits closed by a zero pass, since that zero is only the terminator.
  for (const Case& c : numbers) {
    RegData reg;
    reg.setRegNumber(c.regNumber);
    EXPECT_EQ(c.valid, reg.hasValidRegNumber()) << c.regNumber;
  }
  struct InnCase {
    std::string inn;
    bool valid;
  } inns[] = {
      {"123456789012", true},
      {"1234567890", true},
      {"123456789", false},
      {"12345678901x", false},
      {std::string("1234567890") + '\0' + "1", false},
  };
  for (const InnCase& c : inns) {
    RegData reg;
    reg.setUserInn(c.inn);
    EXPECT_EQ(c.valid, reg.hasValidUserInn()) << c.inn;
  }
}

TEST(RegEntry, InUseRules) {
  // An entry is in use when its kind is not 3, its number is at most 9999 and its name is not
  // empty. A number of 0 counts as in use.
  struct Case {
    uint16_t word;
    std::string name;
    bool inUse;
  } cases[] = {
      {0x0000, "Zero", true},         {0x4000 | 2000, "VAT", true}, {0x8000 | 9999, "Max", true},
      {0x8000 | 10000, "Big", false}, {0xC000, "Unset", false},     {0xC001, "Unset", false},
      {0x4000 | 2000, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.inUse, RegEntry(c.word, c.name).isInUse()) << c.word;
}

TEST(RegEntry, WordSplitsIntoKindAndNumber) {
  const RegEntry entry(0x8000 | 1234, "N");
  // 0x8000 | 1234 is 0x84D2: shifting out the low 14 bits leaves 2, masking them leaves 1234.
  EXPECT_EQ(2, entry.kind());
  EXPECT_EQ(1234, entry.number());
  EXPECT_EQ(0x8000 | 1234, entry.word());
}

TEST(RegEntry, NameUsesAtMost29Bytes) {
  Bytes image = RegEntry(1, std::string(40, 'e')).image();
  ASSERT_EQ(32u, image.size());
  EXPECT_EQ(0, image[31]);
  // Overwrites the terminator at byte 31 too, so the name area has no zero left. Reading must
  // still stop after 29 bytes, not run on into the next entry.
  std::fill(image.begin() + 2, image.end(), 'f');
  EXPECT_EQ(std::string(29, 'f'), RegEntry::fromImage(image.data()).name());
}

TEST(RegData, EntriesByIndex) {
  RegData reg;
  EXPECT_TRUE(reg.setEntry(4, RegEntry(0x0100, "Last")));
  EXPECT_FALSE(reg.setEntry(5, RegEntry(0x0100, "Beyond")));
  RegEntry out;
  ASSERT_TRUE(reg.entry(4, &out));
  EXPECT_EQ(0x0100, out.word());
  EXPECT_EQ("Last", out.name());
  EXPECT_FALSE(reg.entry(5, &out));
  ASSERT_TRUE(reg.entry(0, &out));
  EXPECT_EQ(0xC000, out.word());
}

TEST(RegData, HasEntryLooksOnlyAtTheWord) {
  RegData reg;
  reg.setEntry(2, RegEntry(0x4000 | 10000, "Too big"));
  // The number 10000 is over the limit of 9999, so the word alone rules the entry out.
  EXPECT_FALSE(reg.hasEntry());
  reg.setEntry(3, RegEntry(0x4000 | 10, ""));
  // The name is empty, so isInUse() would be false for this entry, yet hasEntry() reports it. The
  // two tests are not interchangeable.
  EXPECT_TRUE(reg.hasEntry());
}


Bytes answer(const RegData& reg, uint16_t tag, int expectedCode = 0) {
  // The starting byte shows that answerTag replaces the contents of the output: an answer that was
  // appended would begin with 0xEE, and an unknown tag must leave it empty.
  Bytes out = {0xEE};
  EXPECT_EQ(expectedCode, reg.answerTag(tag, &out)) << tag;
  return out;
}

TEST(RegDataAnswers, TextsAnswerAsRawBytes) {
  const RegData reg = completeRegistration();
  EXPECT_EQ(Tlv::text(11037, "0001012345").encode(), answer(reg, 11037));
  EXPECT_EQ(Tlv::text(11018, "7701234567").encode(), answer(reg, 11018));
  EXPECT_EQ(Tlv::text(11048, "User").encode(), answer(reg, 11048));
  EXPECT_EQ(Tlv::text(11187, "Shop").encode(), answer(reg, 11187));
  EXPECT_EQ(Tlv::text(11009, "Street 1").encode(), answer(reg, 11009));
}

TEST(RegDataAnswers, FullRegistrationNumberAnswersWithItsZeroByte) {
  RegData reg = completeRegistration();
  reg.setRegNumber("1234567890123456");
  Tlv item;
  ASSERT_TRUE(item.decode(answer(reg, 11037)));
  ASSERT_EQ(17u, item.length());
  EXPECT_EQ(0, item.value().back());
}

TEST(RegDataAnswers, NumbersAnswerAsFourBytes) {
  const RegData reg = completeRegistration();
  // Tag and length are two bytes each, low byte first: 11012 is 0x2B04, written as 04 2B, then the
  // length 4.
  EXPECT_EQ((Bytes{0x04, 0x2B, 4, 0, 0x00, 0xF1, 0x53, 0x65}), answer(reg, 11012));
  EXPECT_EQ((Bytes{0x21, 0x2B, 4, 0, 77, 0, 0, 0}), answer(reg, 11041));
}

TEST(RegDataAnswers, EntryAnswersAsItsStlv) {
  const RegData reg = completeRegistration();
  // The length 22 is the sum of the three inner items with their 4-byte heads: 5 for the kind, 6
  // for the number and 11 for the seven-character name.
  EXPECT_EQ((Bytes{0x31, 0x33, 22, 0,              // 13105, 22 bytes
                   0x2E, 0x33, 1,  0, 1,           // 13102: kind 1
                   0x2F, 0x33, 2,  0, 0xD0, 0x07,  // 13103: 2000
                   0x30, 0x33, 7,  0, 'V',  'A',  'T', ' ', '2', '0', '%'}),
            answer(reg, 13105));
}

TEST(RegDataAnswers, EntryNotInUseStillAnswers) {
  // Tag 13109 is 13105 + 4, the last entry. Its unset word 0xC000 splits into kind 3 and number 0,
  // and the empty name still sends a 4-byte head: 5 + 6 + 4 = 15.
  EXPECT_EQ(
      (Bytes{0x35, 0x33, 15, 0, 0x2E, 0x33, 1, 0, 3, 0x2F, 0x33, 2, 0, 0, 0, 0x30, 0x33, 0, 0}),
      answer(RegData(), 13109));
}

TEST(RegDataAnswers, OtherTagsAreUnknown) {
  // 13104 and 13110 lie directly outside the entry tags 13105 to 13109; 13104 exists only as an
  // item within an entry.
  for (uint16_t tag : {11040, 0, 13104, 13110, 11077}) {
    EXPECT_TRUE(answer(completeRegistration(), tag, 14).empty()) << tag;
  }
}

TEST(RegDataAnswers, AllTagsWithoutEntriesEndsWithTheArchiveNumber) {
  RegData reg = completeRegistration();
  reg.setEntry(0, RegEntry());
  // The registration time, 11012, is not part of allTags although it answers when asked for by
  // itself.
  EXPECT_EQ(concat({answer(reg, 11037), answer(reg, 11018), answer(reg, 11048), answer(reg, 11187),
                    answer(reg, 11009), answer(reg, 11041)}),
            reg.allTags());
}

TEST(RegDataAnswers, AllTagsAddsTheEntriesInUseInIndexOrder) {
  RegData reg = completeRegistration();
  reg.setEntry(3, RegEntry(0x8000 | 1000, "Added 10%"));
  reg.setEntry(4, RegEntry(0x4000 | 500, ""));  // no name: not in use
  EXPECT_EQ(
      concat({answer(reg, 11037), answer(reg, 11018), answer(reg, 11048), answer(reg, 11187),
              answer(reg, 11009), answer(reg, 11041), answer(reg, 13105), answer(reg, 13108)}),
      reg.allTags());
}

}  // namespace

TEST(RegDataText, AFullFieldIsReadWholeWithItsZeroBytes) {
  Bytes image = RegData().image();
  // The last byte is nonzero, so the field counts as full and its inner zeros do not end the text.
  // Reading up to the first zero would give just "123".
  const char number[16] = {'1', '2', '3', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'X'};
  std::copy(number, number + 16, image.begin());
  RegData reg;
  ASSERT_TRUE(reg.setImage(image));
  EXPECT_EQ(std::string(number, 16) + '\0', reg.regNumber());
}
