/*
 * Checks the registration header and footer at two levels: the lines and attributes of the form,
 * then the rendered bytes. The print functions must return exactly what their form renders, and
 * nothing for a record that is not valid.
 */
#include "storage/reg_print.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/identity_records.h"

namespace {

// The leading :: is needed, since the plain name would find this function, which takes no
// arguments.
RegData validRegistration() { return ::validRegistration("0123456789", Bytes(16, 3)); }

bool contains(const Bytes& haystack, const std::string& text) {
  const Bytes needle = bytesOf(text);
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

TEST(RegPrint, RecordThatIsNotValidPrintsNothing) {
  RegData reg = validRegistration();
  reg.setPlace("");
  EXPECT_TRUE(printRegHeader(reg).empty());
  EXPECT_TRUE(printRegFooter(reg, false).empty());
  EXPECT_TRUE(printRegFooter(reg, true).empty());
  EXPECT_TRUE(printRegFooter(RegData(), true).empty());
}

TEST(RegPrint, HeaderIsCentredUserPlaceAndAddress) {
  const RegData reg = validRegistration();
  const PrintForm form = regHeaderForm(reg);
  EXPECT_EQ((std::vector<std::string>{"User", "Shop", "Street 1"}), form.lines());
  EXPECT_EQ(1u, form.attributes().font());
  EXPECT_EQ(0x04, form.attributes().styleByte());
  const Bytes printed = printRegHeader(reg);
  EXPECT_EQ(form.render(false), printed);
  // 44 characters a line: "User" is preceded by 20 blanks.
  EXPECT_TRUE(contains(printed, std::string(20, ' ') + "User\n"));
}

TEST(RegPrint, FooterIsInnAndRegistrationNumberSplitByTab) {
  const RegData reg = validRegistration();
  const PrintForm form = regFooterForm(reg);
  EXPECT_EQ((std::vector<std::string>{"\x88\x8D\x8D\t7701234567", "\x94\x8D\t0001012345"}),
            form.lines());
  EXPECT_EQ(1u, form.attributes().font());
  EXPECT_EQ(0x01, form.attributes().styleByte());
  const Bytes plain = printRegFooter(reg, false);
  EXPECT_EQ(form.render(false), plain);
  // The tab becomes the blanks that push the number to the right edge: 44 characters less 3 for
  // the label and 10 for the INN leaves 31.
  EXPECT_TRUE(contains(plain, "\x88\x8D\x8D" + std::string(44 - 3 - 10, ' ') + "7701234567\n"));
  const Bytes cut = printRegFooter(reg, true);
  EXPECT_EQ(form.render(true), cut);
  EXPECT_GT(cut.size(), plain.size());
}

TEST(RegPrint, HostTextsPrintWithTheirControlBytesMadeVisible) {
  RegData reg = validRegistration();
  // The literal is split because a hex escape takes in every hex digit that follows: "\x1Bd" would
  // be read as the single escape 1BD.
  reg.setUserName("A\x1B" "d\x03" "B");  // feed three lines
  reg.setPlace("Shop\nX");
  reg.setAddress("\x1DV\x01");  // a partial cut
  EXPECT_EQ((std::vector<std::string>{"A?d?B", "Shop?X", "?V?"}), regHeaderForm(reg).lines());
  EXPECT_EQ("A\x1B" "d\x03" "B", reg.userName()) << "the record keeps the bytes as received";
}

}  // namespace
