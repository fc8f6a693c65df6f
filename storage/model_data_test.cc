/*
 * Checks the model record's defaults, validity rules, check word, setters and image layout. Most
 * cases start from a default record with a factory number, then change one thing and look at the
 * result through the getters, isValid or the raw image. The expected CRCs are built here from
 * literal text, independently of the record's own concatenation.
 */
#include "storage/model_data.h"

#include <gtest/gtest.h>

#include "encoding/crc.h"

namespace {

const Bytes kDeviceId = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The setter's result is dropped, so a number above 10 bytes would leave the default empty one.
ModelData numbered(const std::string& factoryNumber) {
  ModelData model;
  model.setFactoryNumber(factoryNumber);
  return model;
}

TEST(ModelData, DefaultRecordIsTheVirtualModelAndNotValid) {
  const ModelData model;
  EXPECT_EQ(33299, model.modelCode());
  EXPECT_EQ("", model.factoryNumber());
  EXPECT_EQ("\x82\x88\x90\x92-80-\x94", model.modelName());  // ВИРТ-80-Ф
  EXPECT_EQ(0u, model.modelCheck());
  EXPECT_FALSE(model.isValid());
  Bytes image(48, 0);
  // 33299 is 0x8213, stored low byte first.
  image[0] = 0x13;
  image[1] = 0x82;
  const std::string name = kVirtualModelName;
  std::copy(name.begin(), name.end(), image.begin() + 12);
  EXPECT_EQ(image, model.image());
}

TEST(ModelData, CheckWordIsTheCrcOfCodeNumberAndDeviceId) {
  ModelData model = numbered("0123456789");
  EXPECT_TRUE(model.applyCheck(kDeviceId));
  // The code's decimal digits, "33299", run straight into the factory number.
  Bytes text = bytesOf("332990123456789");
  text.insert(text.end(), kDeviceId.begin(), kDeviceId.end());
  EXPECT_EQ(crc32(text), model.modelCheck());
  EXPECT_TRUE(model.verifyCheck(kDeviceId));
  EXPECT_TRUE(model.isValid());
}

TEST(ModelData, CheckWithAnotherDeviceIdFails) {
  ModelData model = numbered("0123456789");
  ASSERT_TRUE(model.applyCheck(kDeviceId));
  Bytes other = kDeviceId;
  // Flips one bit of the last byte, 16 to 17, to show that the end of the identifier enters the
  // CRC too.
  other[15] ^= 1;
  EXPECT_FALSE(model.verifyCheck(other));
}

TEST(ModelData, CodeIsWrittenInDecimalWithoutLeadingZeros) {
  ModelData model = numbered("5");
  model.setModelCode(7);
  // An empty identifier leaves only the text, so the expected CRC covers just "7" and "5".
  model.applyCheck({});
  EXPECT_EQ(crc32(bytesOf("75")), model.modelCheck());
}

TEST(ModelData, ValidityRules) {
  struct Case {
    const char* what;
    uint16_t code;
    std::string number;
    std::string name;
    bool check;  // apply the check word
    bool valid;
  } cases[] = {
      {"complete", 33299, "0123456789", "M", true, true},
      {"short number", 33299, "42", "M", true, true},
      {"code 0", 0, "0123456789", "M", true, false},
      {"no name", 33299, "0123456789", "", true, false},
      {"no number", 33299, "", "M", true, false},
      {"letter in number", 33299, "123456789A", "M", true, false},
      {"check word 0", 33299, "0123456789", "M", false, false},
  };
  for (const Case& c : cases) {
    ModelData model = numbered(c.number);
    model.setModelCode(c.code);
    model.setModelName(c.name);
    // A row without this step keeps the constructor's check word 0, which alone makes its
    // otherwise complete record not valid.
    if (c.check) {
      EXPECT_EQ(c.valid, model.applyCheck(kDeviceId)) << c.what;
    }
    EXPECT_EQ(c.valid, model.isValid()) << c.what;
  }
}

TEST(ModelData, CheckWordAllOnesIsNotValid) {
  Bytes image = numbered("0123456789").image();
  // The check word has no setter, so the value is planted in image bytes 44 to 47; the code,
  // number and name stay acceptable.
  for (int i = 44; i < 48; ++i) image[i] = 0xFF;
  ModelData model;
  ASSERT_TRUE(model.setImage(image));
  EXPECT_FALSE(model.isValid());
}

TEST(ModelData, TooLongTextsChangeNothing) {
  ModelData model = numbered("0123456789");
  // One byte above each limit: 33 against 32, and 11 against 10.
  EXPECT_FALSE(model.setModelName(std::string(33, 'n')));
  EXPECT_FALSE(model.setFactoryNumber("01234567890"));
  EXPECT_EQ(kVirtualModelName, model.modelName());
  EXPECT_EQ("0123456789", model.factoryNumber());
  // A name that fills the field leaves no zero byte in it and still reads back whole.
  EXPECT_TRUE(model.setModelName(std::string(32, 'n')));
  EXPECT_EQ(std::string(32, 'n'), model.modelName());
}

TEST(ModelData, ModelNameIsZeroFilledFactoryNumberIsOverwrittenInPlace) {
  ModelData model = numbered("0123456789");
  model.setModelName("AB");
  EXPECT_EQ("AB", model.modelName());
  ASSERT_TRUE(model.setFactoryNumber("99"));
  // Only the first two bytes were replaced; the other eight digits stay.
  EXPECT_EQ("9923456789", model.factoryNumber());
}

TEST(ModelData, ImageRoundTrips) {
  ModelData model = numbered("0000012345");
  model.setModelCode(0x1234);
  model.setModelName(std::string(32, 'z'));
  model.applyCheck(kDeviceId);
  const Bytes image = model.image();
  ASSERT_EQ(48u, image.size());
  EXPECT_EQ(0x34, image[0]);
  EXPECT_EQ(0x12, image[1]);
  EXPECT_EQ('0', image[2]);
  // Byte 43 is the last of the name field, 12 + 32 - 1, directly before the check word.
  EXPECT_EQ('z', image[43]);
  ModelData back;
  ASSERT_TRUE(back.setImage(image));
  EXPECT_EQ(model, back);
  EXPECT_EQ(image, back.image());
  EXPECT_FALSE(back.setImage(Bytes(47, 0)));
  // The refused 47-byte image must leave the earlier contents in place.
  EXPECT_EQ(model, back);
}

TEST(ModelData, EqualityComparesAllFourFields) {
  ModelData base = numbered("0123456789");
  base.applyCheck(kDeviceId);
  ModelData code = base, number = base, name = base, check = base;
  // The setters do not recompute the check word, so each of these three copies differs from base
  // in one field only.
  code.setModelCode(1);
  number.setFactoryNumber("1");
  name.setModelName("x");
  // Another identifier changes the check word and nothing else.
  check.applyCheck({});
  EXPECT_EQ(base, ModelData(base));
  for (const ModelData* other : {&code, &number, &name, &check}) EXPECT_NE(base, *other);
}

}  // namespace
