/*
 * Checks the link answers against a device on an in-memory board: status codes, payload bytes and
 * the id carried over from the transaction. Most tests go through ask(), which runs on the test's
 * own thread. Full status with a queue waits for a posted result, so its test starts a second
 * thread that plays the main loop.
 */
#include "link/link_commands.h"

#include <gtest/gtest.h>

#include <thread>

#include "board/memory_board.h"
#include "encoding/coding.h"
#include "encoding/tlv.h"
#include "tests/support/identity_records.h"

namespace {

class LinkCommandsTest : public ::testing::Test {
 protected:
  CoreApiResult ask(uint32_t command, Bytes data = {}) {
    CoreTransaction t;
    t.command = command;
    t.id = 0x55AA;
    t.data = std::move(data);
    CoreApiResult result;
    EXPECT_TRUE(answerLinkCommand(device_, queue_, t, result));
    EXPECT_EQ(0x55AAu, result.id);
    return result;
  }

  // The leading :: is needed: this method has the same name as the global helper and would hide
  // it.
  void validModelData() { device_.identity.setModelData(::validModelData("0123456789", deviceId_)); }

  // A 16-digit registration number fills its field.
  void validRegData() {
    device_.identity.setRegData(validRegistration("0123456789", deviceId_, "0000000001012345"));
  }

  board::MemoryBoard board_;
  Device device_{board_};
  ProcessingQueue<120> queue_;
  const Bytes deviceId_ = Bytes(16, 0x42);
};

TEST_F(LinkCommandsTest, OtherCodesAreNotLinkCommands) {
  CoreTransaction t;
  t.command = 192;
  // Status 3 is a marker: it would be lost if the result were reset before the code is checked.
  CoreApiResult result(3);
  EXPECT_FALSE(answerLinkCommand(device_, queue_, t, result));
  EXPECT_EQ(3, result.status);
}

TEST_F(LinkCommandsTest, WithoutValidModelDataTheStatusAndModelAnswer13) {
  EXPECT_EQ(13, ask(16).status);
  EXPECT_TRUE(ask(16).data.empty());
  EXPECT_EQ(13, ask(49).status);
}

TEST_F(LinkCommandsTest, ShortStatusAndModelData) {
  validModelData();
  // The three data bytes are there to show that this command ignores its request data.
  CoreApiResult status = ask(16, {1, 2, 3});
  EXPECT_EQ(0, status.status);
  EXPECT_EQ(29u, status.data.size());
  CoreApiResult model = ask(49);
  EXPECT_EQ(0, model.status);
  const Bytes image = device_.identity.getModelData()->image();
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 44), model.data);
}

TEST_F(LinkCommandsTest, FullStatusAsksThePrinterFirst) {
  validModelData();
  std::thread mainThread([this] {
    // A separate queue object of the same type receives what queue_ posted, so the two work on one
    // shared channel.
    ProcessingQueue<120> main;
    CoreTransaction t;
    while (!main.pop(t)) std::this_thread::yield();
    // The flag must be set before postResult, because the waiting host thread reads the flags as
    // soon as the result arrives.
    device_.status.setFlag(FrStatus::printerOffline, true);
    CoreApiResult r(53);
    r.id = t.id;
    EXPECT_EQ(192u, t.command);
    main.postResult(r);
  });
  CoreApiResult full = ask(48);
  mainThread.join();
  EXPECT_EQ(0, full.status);
  ASSERT_EQ(31u, full.data.size());
  // The record opens with the ten-character factory number; the 16-bit flags follow at offset 10.
  EXPECT_EQ(bytesOf("0123456789"), Bytes(full.data.begin(), full.data.begin() + 10));
  EXPECT_EQ(FrStatus::printerOffline, decodeFixed16(full.data.data() + 10));
}

TEST_F(LinkCommandsTest, DeviceInformation) {
  EXPECT_EQ(25, ask(50).status);
  device_.identity.setDeviceId(deviceId_);
  CoreApiResult info = ask(50);
  EXPECT_EQ(0, info.status);
  Bytes expected = {0, 0, 5, 0x3E, 0, 0, 0, 0, 0, 0, 0};
  expected.insert(expected.end(), deviceId_.begin(), deviceId_.end());
  EXPECT_EQ(expected, info.data);
  EXPECT_EQ((Bytes{0, 0, 5}), ask(51, {9, 9}).data);
}

TEST_F(LinkCommandsTest, RegistrationValueByTag) {
  // Three bytes fail on length before the missing registration is noticed; two bytes get as far as
  // the registration check and answer 38.
  EXPECT_EQ(22, ask(68, {0x1D, 0x2B, 0}).status);
  EXPECT_EQ(38, ask(68, {0x1D, 0x2B}).status);
  validRegData();
  CoreApiResult number = ask(68, {0x1D, 0x2B});  // 11037
  EXPECT_EQ(0, number.status);
  Tlv item;
  ASSERT_TRUE(item.decode(number.data));
  EXPECT_EQ(11037, item.tag());
  // The value is 17 bytes: 16 digits and a closing zero byte.
  EXPECT_EQ(bytesOf(std::string("0000000001012345") + '\0'), item.value());
  CoreApiResult unknown = ask(68, {0x00, 0x2B});  // 11008: not held
  EXPECT_EQ(0, unknown.status);
  EXPECT_TRUE(unknown.data.empty());
  EXPECT_EQ(22, ask(68, {}).status);
}

}  // namespace
