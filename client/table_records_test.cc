/*
 * Encodes each kind of record, checks the size and the leading bytes, and decodes the result
 * again. The byte checks matter beside the round trip, because an encoder and a decoder that
 * shared the same wrong layout would still agree with each other.
 */
#include "client/table_records.h"

#include <gtest/gtest.h>

#include "encoding/hex.h"
#include "tests/support/cp866.h"
#include "tests/support/code_page_conversion.h"

namespace {

TEST(TableRecords, ACashierRoundTripsThroughItsImage) {
  SKIP_WITHOUT_CP866_CONVERSION();
  CashierRecord c;
  c.number = 20;
  c.permissions = 0x03FF;
  c.password = 30;
  c.name = "ЦТО";
  Bytes record;
  std::string error;
  ASSERT_TRUE(encodeCashier(c, &record, &error)) << error;
  ASSERT_EQ(record.size(), 263u);
  // Ten bytes cover the number 14, the permissions FF03, the password 1E000000 and the three CP866
  // letters of the name.
  EXPECT_EQ(toHex(Bytes(record.begin(), record.begin() + 10)), "14FF031E000000" + toHex(bytesOf(cp866("ЦТО"))));
  EXPECT_EQ(record.back(), 0);
  CashierRecord back;
  ASSERT_TRUE(decodeCashier(record, &back));
  EXPECT_EQ(back.number, 20);
  EXPECT_EQ(back.permissions, 0x03FF);
  EXPECT_EQ(back.password, 30u);
  EXPECT_EQ(back.name, "ЦТО");
  // One byte short of the full size is already refused.
  EXPECT_FALSE(decodeCashier(Bytes(262), &back));
  // 0x0213 is 0x0200 + 0x0010 + 0x0002 + 0x0001. The names come lowest bit first, and the bit
  // without a name appears as its hex value.
  EXPECT_EQ(cashierPermissionNames(0x0213),
            (std::vector<std::string>{"sales", "reports", "returns", "0x0200"}));
}

TEST(TableRecords, SectionsAndDiscounts) {
  SKIP_WITHOUT_CP866_CONVERSION();
  SectionRecord s{5, "Бакалея"};
  Bytes record;
  std::string error;
  ASSERT_TRUE(encodeSection(s, &record, &error)) << error;
  ASSERT_EQ(record.size(), 128u);
  EXPECT_EQ(record[0], 5);
  SectionRecord sBack;
  ASSERT_TRUE(decodeSection(record, &sBack));
  EXPECT_EQ(sBack.name, "Бакалея");

  // The value 1000 is in hundredths, so it means 10.00 percent. It is 0x03E8, hence E803 and six
  // zero bytes in the check below.
  DiscountRecord d{3, 1, 1000, "Скидка 10%"};
  ASSERT_TRUE(encodeDiscount(d, &record, &error)) << error;
  ASSERT_EQ(record.size(), 141u);
  EXPECT_EQ(toHex(Bytes(record.begin(), record.begin() + 13)), "03" "01000000" "E803000000000000");
  DiscountRecord dBack;
  ASSERT_TRUE(decodeDiscount(record, &dBack));
  EXPECT_EQ(dBack.kind, 1);
  EXPECT_EQ(dBack.value, 1000);
  EXPECT_EQ(dBack.name, "Скидка 10%");
}

TEST(TableRecords, WrongRecordsAreRefused) {
  SKIP_WITHOUT_CP866_CONVERSION();
  Bytes record{9};
  std::string error;
  EXPECT_FALSE(encodeSection({21, "x"}, &record, &error));
  EXPECT_EQ(error, "record 21 is not 1 to 20");
  EXPECT_FALSE(encodeSection({1, std::string(127, 'x')}, &record, &error));
  EXPECT_EQ(error, "the name \"" + std::string(127, 'x') + "\" is 127 characters long; at most 126 fit");
  // A name that fills the field exactly is accepted, as the terminating zero has its own byte.
  EXPECT_TRUE(encodeSection({1, std::string(126, 'x')}, &record, &error));
  CashierRecord c;
  // Zero is also the struct's default, so a record whose number was never set is refused.
  c.number = 0;
  EXPECT_FALSE(encodeCashier(c, &record, &error));
  EXPECT_FALSE(encodeDiscount({1, 0, 5, std::string(128, 'x')}, &record, &error));
}

}  // namespace
