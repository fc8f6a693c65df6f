#include "client/host_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "board/pseudo_terminal.h"
#include "encoding/coding.h"
#include "link/core_transaction.h"
#include "tests/support/temp_dir.h"

namespace {

// The id is set after construction, and a test picks it: the request's own id for an answer to be
// accepted, another for one to be passed over.
Bytes answerFrame(uint8_t status, uint32_t id, const Bytes& data) {
  CoreApiResult result(status, data);
  result.id = id;
  return hostframe::encodeAnswer(result);
}

// A host client on one end of a pseudo-terminal; the test plays the
// register on the other.
class HostClientTest : public testing::Test {
 protected:
  void SetUp() override {
    client_ = std::make_unique<HostClient>(line_.slavePath());
    // A fatal failure here makes the test framework skip the test body, so no test runs on a line
    // that did not open.
    ASSERT_TRUE(client_->open());
    // Frames are kept apart by direction, so order within a direction is known but not the order
    // between the two. A lone ENQ is recorded as a sent frame of one byte.
    client_->setTrace([this](bool sent, const Bytes& frame) { (sent ? sent_ : received_).push_back(frame); });
  }
  void TearDown() override {
    // A failed ASSERT leaves a test early with the script perhaps still running. Destroying a
    // joinable std::thread ends the whole process, so it is joined here.
    if (far_.joinable()) far_.join();
  }

  // The register's side, run while the client waits.
  void playRegister(std::function<void()> script) { far_ = std::thread(std::move(script)); }

  // The id of a request frame read from the line.
  static uint32_t idOf(const Bytes& requestFrame) { return decodeFixed32(requestFrame.data() + 4); }

  board::PtyPair line_;
  std::unique_ptr<HostClient> client_;
  std::thread far_;
  std::vector<Bytes> sent_, received_;
};

TEST_F(HostClientTest, ALostAnswerIsAskedForWithEnqAndTheRequestIsSentOnce) {
  const Bytes request = hostframe::encodeRequest(51, 0, {});  // its size; the id is the client's
  Bytes onLine;
  playRegister([&] {
    onLine = line_.read(request.size(), 30000);
    Bytes enq = line_.read(1, 30000);  // the answer was "lost": the client asks again
    onLine.insert(onLine.end(), enq.begin(), enq.end());
    // The ENQ was appended behind the request, so the id is still found at offset 4.
    line_.write(answerFrame(0, idOf(onLine), {0, 0, 5}));
  });
  hostframe::Answer answer;
  uint32_t id = 0;
  ASSERT_EQ(client_->exchange(51, {}, &answer, 300, 2, &id), Outcome::kAnswered);
  // The script writes onLine through a reference; joining first makes its contents complete and
  // free to read.
  far_.join();
  EXPECT_EQ(onLine, concat({hostframe::encodeRequest(51, id, {}), {hostframe::kEnq}}));
  EXPECT_EQ(answer.id, id);
  EXPECT_EQ(answer.data, (Bytes{0, 0, 5}));
  EXPECT_EQ(sent_, (std::vector<Bytes>{hostframe::encodeRequest(51, id, {}), {hostframe::kEnq}}));
  EXPECT_EQ(received_, (std::vector<Bytes>{answerFrame(0, id, {0, 0, 5})}));
}

TEST_F(HostClientTest, AnAnswerToAnEarlierRequestAndADamagedFrameArePassedOver) {
  playRegister([&] {
    const Bytes request = line_.read(hostframe::encodeRequest(16, 0, {}).size(), 30000);
    Bytes damaged = answerFrame(0, idOf(request), {1, 2, 3});
    // The bit is flipped after encoding with the request's own id, so a wrong id is not what marks
    // this frame.
    damaged[8] ^= 0x01;
    line_.write(concat({answerFrame(0, 12345, {9}), damaged}));
    line_.read(1, 30000);  // ENQ
    line_.write(answerFrame(27, idOf(request), {}));
  });
  hostframe::Answer answer;
  uint32_t id = 0;
  ASSERT_EQ(client_->exchange(16, {}, &answer, 300, 1, &id), Outcome::kAnswered);
  // Both frames passed over carry status 0, so 27 proves which answer was taken.
  EXPECT_EQ(answer.status, 27);
  EXPECT_EQ(answer.id, id);
}

TEST_F(HostClientTest, AHungUpLineEndsTheWaitAtOnce) {
  playRegister([&] {
    line_.read(hostframe::encodeRequest(16, 0, {}).size(), 30000);
    line_.closeMaster();
  });
  hostframe::Answer answer;
  // Without noticing the hang-up the client would wait out the whole limit.
  EXPECT_EQ(client_->exchange(16, {}, &answer, 120000, 0), Outcome::kLineClosed);
  EXPECT_TRUE(client_->lineClosed());
}

TEST_F(HostClientTest, DataLongerThanAFrameCarriesIsNotSent) {
  hostframe::Answer answer;
  EXPECT_EQ(client_->exchange(196, Bytes(kMaxRequestData + 1, 0x41), &answer, 100, 0), Outcome::kDataTooLong);
  EXPECT_FALSE(client_->request(196, 7, Bytes(kMaxRequestData + 1, 0x41), &answer, 100));
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(line_.read(1, 200).empty()) << "nothing on the line";

  // One byte less is accepted and sent. No script plays the register here, so the exchange ends
  // without an answer and the frame stays in the terminal for the read below.
  EXPECT_EQ(client_->exchange(196, Bytes(kMaxRequestData, 0x41), &answer, 100, 0), Outcome::kNoAnswer);
  const Bytes frame = line_.read(3 + 1024 + 2, 5000);
  ASSERT_EQ(frame.size(), 3u + 1024 + 2);
  EXPECT_EQ(decodeFixed16(frame.data() + 1), 1024) << "the full payload, not a wrapped length";
}

TEST_F(HostClientTest, RecoverAsksForTheAnswerOfAnEarlierRequest) {
  ASSERT_TRUE(client_->sendRaw(hostframe::encodeRequest(22, 77, {})));
  std::promise<void> answered;
  playRegister([&] {
    line_.read(hostframe::encodeRequest(22, 77, {}).size(), 30000);
    line_.write(answerFrame(0, 77, {1}));  // written, but the client was not reading
    answered.set_value();
    line_.read(1, 30000);  // ENQ
    line_.write(answerFrame(0, 77, {1}));
  });
  // The first answer must be written before recover starts; otherwise it could arrive during
  // recover's own wait, which is a different case.
  answered.get_future().wait();
  hostframe::Answer answer;
  ASSERT_EQ(client_->recover(77, &answer, 30000), Outcome::kAnswered);
  EXPECT_EQ(answer.data, (Bytes{1}));
  EXPECT_EQ(sent_.back(), (Bytes{hostframe::kEnq}));
}

TEST(HostClientReopenTest, AHungUpLineIsSeenWithoutWaitingAndReopenTakesThePathsNewLine) {
  TempDir dir;
  const std::string path = dir.file("host");
  auto first = std::make_unique<board::PtyPair>();
  ASSERT_EQ(symlink(first->slavePath().c_str(), path.c_str()), 0);
  HostClient client(path);
  ASSERT_TRUE(client.open());
  EXPECT_FALSE(client.hungUp());
  // The register goes away, and comes back on another line under the path.
  first->closeMaster();
  EXPECT_TRUE(client.hungUp());
  EXPECT_TRUE(client.lineClosed());
  hostframe::Answer answer;
  EXPECT_EQ(client.exchange(51, {}, &answer, 200, 0), Outcome::kLineClosed);
  board::PtyPair second;
  ASSERT_EQ(unlink(path.c_str()), 0);
  ASSERT_EQ(symlink(second.slavePath().c_str(), path.c_str()), 0);
  ASSERT_TRUE(client.reopen());
  EXPECT_FALSE(client.hungUp());
  std::thread far([&] {
    const Bytes request = second.read(hostframe::encodeRequest(51, 0, {}).size(), 30000);
    ASSERT_GE(request.size(), 8u);
    second.write(answerFrame(0, decodeFixed32(request.data() + 4), {0, 0, 5}));
  });
  EXPECT_EQ(client.exchange(51, {}, &answer, 30000, 0), Outcome::kAnswered);
  far.join();
  EXPECT_EQ(answer.data, (Bytes{0, 0, 5}));
}

}  // namespace
