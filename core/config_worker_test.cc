/*
 * Drives the configuration worker with raw request bytes on an in-memory board and checks the
 * numeric status and the answer data. Statuses are written as plain numbers, since they are what
 * the host receives, so renumbering a result code fails here. The helpers build the credentials
 * and run each command on a fresh worker, while the device and board last for the whole test, so
 * what one command stores is seen by the next.
 */
#include "core/config_worker.h"

#include <gtest/gtest.h>

#include "board/memory_board.h"
#include "device/build_time.h"
#include "base/result_codes.h"
#include "encoding/coding.h"
#include "tests/support/cp866.h"

namespace {

constexpr uint32_t kServicePassword = 777;

class ConfigWorkerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(device_.tables.load()); }

  // One byte of cashier number, then the password as four bytes, lowest first: number 3 with
  // password 55 gives {3, 55, 0, 0, 0}.
  static Bytes credentials(uint8_t number, uint32_t password) {
    Bytes out{number};
    putFixed32(&out, password);
    return out;
  }

  // The ASSERT leaves only this helper when it fails; the calling test goes on with the failure
  // recorded.
  void addCashier(uint8_t number, uint16_t permissions, uint32_t password, const std::string& name) {
    Cashier c;
    c.number = number;
    c.permissions = permissions;
    c.password = password;
    c.name = name;
    ASSERT_TRUE(device_.tables.cashiers().writeCashier(c));
  }

  // A new worker for each command matches how workers are used, and shows that nothing needed
  // later is kept inside one.
  CoreApiResult run(uint32_t command, Bytes data) {
    CoreTransaction t;
    t.command = command;
    t.id = 1;
    t.data = std::move(data);
    return ConfigWorker(device_).handle(t);
  }

  CoreApiResult run(uint32_t command, const Bytes& creds, const Bytes& body) {
    Bytes data = creds;
    data.insert(data.end(), body.begin(), body.end());
    return run(command, data);
  }

  Cashier storedCashier(int number) {
    Cashier c;
    EXPECT_TRUE(device_.tables.cashiers().readCashier(number, &c));
    return c;
  }

  board::MemoryBoard board_;
  Device device_{board_, kServicePassword};
};

TEST_F(ConfigWorkerTest, CredentialFailures) {
  addCashier(3, 0x0004, 55, "Ivanov");
  struct Case {
    const char* name;
    Bytes data;
    int status;
  };
  // Read lowest byte first this is 0x70000000, a time in 2029, so with good credentials the clock
  // check does not stand in the way.
  const Bytes clock = {0, 0, 0, 0x70};
  const Case cases[] = {
      {"four bytes only", {3, 55, 0, 0}, 19},
      {"number 0", credentials(0, 55), 19},
      {"number 21", credentials(21, 55), 19},
      {"wrong password", credentials(3, 56), 18},
      {"unused cashier", credentials(4, 0), 18},
      {"unused cashier, any password", credentials(7, 1), 18},
  };
  for (const Case& c : cases) {
    Bytes data = c.data;
    data.insert(data.end(), clock.begin(), clock.end());
    // The short case must stay short. With the clock bytes behind it, {3, 55, 0, 0} would gain the
    // fifth byte of valid credentials, password 55, and fail later on a three-byte body instead.
    if (c.data.size() < 5) data = c.data;
    EXPECT_EQ(c.status, run(4, data).status) << c.name;
  }
  // A wrong password is refused also once the record is cached.
  EXPECT_EQ(0, run(4, credentials(3, 55), {0, 0, 0, 0x70}).status);
  EXPECT_EQ(18, run(4, credentials(3, 54), {0, 0, 0, 0x70}).status);
}

TEST_F(ConfigWorkerTest, ReadLooksAtThePermissionBeforeTheCredentials) {
  addCashier(5, 0x0100, 11, "Petrov");
  EXPECT_EQ(16, run(1, credentials(5, 12), {2, 1}).status);  // lacks 0x0080, wrong password too
  EXPECT_EQ(16, run(1, {5, 11, 0, 0}).status);                // four bytes
  // With failed credentials the table is not taken, so 0x0080 is asked for.
  EXPECT_EQ(16, run(1, credentials(5, 12), {1, 1}).status);
  // With good credentials the table byte is taken, so table 1 asks for 0x0100, which this cashier
  // has.
  EXPECT_EQ(0, run(1, credentials(5, 11), {1, 5}).status);
  addCashier(6, 0x0080, 11, "Orlov");
  // Table 1 is requested, but the failed password leaves it untaken, so 0x0080 suffices to get
  // past the permission check and the credential status shows.
  EXPECT_EQ(18, run(1, credentials(6, 12), {1, 1}).status);
}

TEST_F(ConfigWorkerTest, ReadRecordsOfTheThreeTables) {
  // 0x0180 joins 0x0100 for cashiers and 0x0080 for sections and discounts, so one requester can
  // read all three tables.
  addCashier(5, 0x0180, 11, "Petrov");
  const Bytes who = credentials(5, 11);
  CoreApiResult service = run(1, who, {1, 20});
  ASSERT_EQ(0, service.status);
  ASSERT_EQ(263u, service.data.size());
  Cashier parsed;
  ASSERT_TRUE(cashierFromBytes(service.data, &parsed));
  EXPECT_EQ(kServicePassword, parsed.password);
  EXPECT_EQ(0x03FF, parsed.permissions);

  CoreApiResult section = run(1, who, {2, 7});
  ASSERT_EQ(0, section.status);
  ASSERT_EQ(128u, section.data.size());
  EXPECT_EQ(7, section.data[0]);  // the number asked for, though the section has no name

  CoreApiResult discount = run(1, who, {3, 2});
  ASSERT_EQ(0, discount.status);
  EXPECT_EQ(141u, discount.data.size());
  EXPECT_EQ(2, discount.data[0]);

  // In turn: a table that does not exist, a table byte without a record number, and numbers
  // outside what the section and cashier tables hold.
  EXPECT_EQ(20, run(1, who, {4, 1}).status);
  EXPECT_EQ(19, run(1, who, {2}).status);
  EXPECT_EQ(17, run(1, who, {2, 21}).status);
  EXPECT_EQ(17, run(1, who, {1, 0}).status);
}

TEST_F(ConfigWorkerTest, WriteRecordsAndReadThemBack) {
  addCashier(5, 0x0180, 11, "Petrov");
  const Bytes who = credentials(5, 11);
  Section section;
  section.number = 4;
  section.setName("Bakery");
  Bytes body = {2};
  const Bytes image = sectionToBytes(section);
  body.insert(body.end(), image.begin(), image.end());
  CoreApiResult written = run(2, who, body);
  EXPECT_EQ(0, written.status);
  // The answer repeats the record without the table byte that led the request.
  EXPECT_EQ(image, written.data);
  EXPECT_EQ(image, run(1, who, {2, 4}).data);

  CoreApiResult malformed = run(2, who, {3, 1, 2, 3});
  EXPECT_EQ(22, malformed.status);
  // A refused record comes back as well, again without its table byte 3.
  EXPECT_EQ((Bytes{1, 2, 3}), malformed.data);
  EXPECT_EQ(20, run(2, who, {9, 1}).status);
}

TEST_F(ConfigWorkerTest, WriteAnswersTheDataAfterTheCredentialsWhenTheyFail) {
  CoreApiResult r = run(2, credentials(9, 1), {1, 2, 3});
  EXPECT_EQ(18, r.status);
  // The leading 1 would be the table byte, but failed credentials leave it in the body, so all
  // three bytes return.
  EXPECT_EQ((Bytes{1, 2, 3}), r.data);
}

TEST_F(ConfigWorkerTest, OnlyTheServiceCashierWritesItsOwnRecord) {
  addCashier(5, 0x0100, 11, "Petrov");
  Cashier service;
  service.number = 20;
  // The weak permissions, zero password and empty name are there to be replaced: the checks below
  // expect the full set 0x03FF and the stored password and name.
  service.permissions = 1;
  service.password = 0;
  Bytes body = {1};
  Bytes image = cashierToBytes(service);
  body.insert(body.end(), image.begin(), image.end());
  // Cashier 5 holds the bit for writing cashiers, so this refusal comes from the rule on the
  // service record alone.
  EXPECT_EQ(16, run(2, credentials(5, 11), body).status);

  EXPECT_EQ(0, run(2, credentials(20, kServicePassword), body).status);
  Cashier stored = storedCashier(20);
  EXPECT_EQ(cp866("ЦТО"), stored.name);
  EXPECT_EQ(kServicePassword, stored.password);
  EXPECT_EQ(0x03FF, stored.permissions);
}

TEST_F(ConfigWorkerTest, SettingTheClock) {
  addCashier(3, 0x0004, 55, "Ivanov");
  addCashier(4, 0x0100, 55, "Sidorov");
  auto timeBody = [](uint32_t t) {
    Bytes b;
    putFixed32(&b, t);
    return b;
  };
  const uint32_t lastDoc = 1800000000;
  device_.status.setLastDocTime(lastDoc);
  EXPECT_EQ(16, run(4, credentials(4, 55), timeBody(lastDoc)).status);
  EXPECT_EQ(22, run(4, credentials(3, 55), {1, 2, 3}).status);
  EXPECT_EQ(23, run(4, credentials(3, 55), timeBody(lastDoc - 1)).status);
  // None of the three refusals may have reached the board.
  EXPECT_EQ(0, board_.clockSets());

  CoreApiResult accepted = run(4, credentials(3, 55), timeBody(lastDoc + 10));
  EXPECT_EQ(0, accepted.status);
  EXPECT_EQ(timeBody(lastDoc + 10), accepted.data);
  EXPECT_EQ(timeBody(lastDoc + 10), run(3, Bytes{}).data);

  // With no last document, the build time is the only bound: equal to it passes, one second less
  // does not.
  device_.status.setLastDocTime(0);
  EXPECT_EQ(0, run(4, credentials(3, 55), timeBody(static_cast<uint32_t>(buildTime()))).status);
  EXPECT_EQ(23, run(4, credentials(3, 55), timeBody(static_cast<uint32_t>(buildTime()) - 1)).status);
}

TEST_F(ConfigWorkerTest, AClockThatCannotBeSetAnswers21WithNoData) {
  addCashier(3, 0x0004, 55, "Ivanov");
  board_.setNow(1800000000);
  board_.failClockSets();
  Bytes time;
  putFixed32(&time, 1800000100);
  const CoreApiResult refused = run(4, credentials(3, 55), time);
  EXPECT_EQ(21, refused.status);
  EXPECT_EQ(Bytes{}, refused.data);
  // The board counts the attempt although it failed, which shows the refusal came from the board
  // and not from an earlier check.
  EXPECT_EQ(1, board_.clockSets());
  EXPECT_EQ((Bytes{0x00, 0xD2, 0x49, 0x6B}), run(3, Bytes{}).data);  // still 1800000000
}

TEST_F(ConfigWorkerTest, ReadingTheClockNeedsNoCredentials) {
  board_.setNow(0x01020304);
  // The two stray bytes are ignored, as this command reads no data.
  CoreApiResult r = run(3, Bytes{9, 9});
  EXPECT_EQ(0, r.status);
  EXPECT_EQ((Bytes{4, 3, 2, 1}), r.data);
}

}  // namespace
