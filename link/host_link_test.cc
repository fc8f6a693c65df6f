/*
 * Plays bursts of bytes to a HostLink through a ScriptedLine and compares the frames it writes,
 * the board's diagnostics and the calls to its observer and board. Most tests run a whole session,
 * in which the script running out adds a last answer with status 12; the others read a single
 * frame. A session needs the line to know its link before run(), since run() on a line ends only
 * by a stop request. The last tests check the frame codec alone.
 */
#include "link/host_link.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <thread>

#include "base/sleep.h"
#include "board/memory_board.h"
#include "encoding/coding.h"
#include "link/host_frame.h"
#include "tests/support/scripted_host_line.h"

namespace {

// The stated length and the payload are independent, and the check word is computed over the
// stated length. This builds requests that encodeRequest cannot, since that one puts an id in each
// payload: LEN 0, or LEN 3 with bytes too few for an id.
Bytes frameWithLength(uint16_t length, const Bytes& payload) {
  Bytes frame{hostframe::kStart};
  putFixed16(&frame, length);
  frame.insert(frame.end(), payload.begin(), payload.end());
  putFixed16(&frame, hostframe::frameCrc(length, payload.data(), payload.size()));
  return frame;
}

class HostLinkTest : public ::testing::Test {
 protected:
  // Runs one whole session over the pieces (each piece one burst on the line).
  void runSession(std::deque<Bytes> pieces) {
    auto line = std::make_unique<ScriptedLine>(std::move(pieces));
    // The link takes ownership of the line, so the plain pointer must be taken before the move. It
    // is good only as long as link_ holds this session.
    line_ = line.get();
    link_ = std::make_unique<HostLink>(device_, std::move(line));
    line_->link = link_.get();
    link_->run();
  }

  // Reads one frame from the given bytes without running the session.
  int readOne(const Bytes& bytes, CoreTransaction* transaction) {
    auto line = std::make_unique<ScriptedLine>(std::deque<Bytes>{bytes});
    line_ = line.get();
    link_ = std::make_unique<HostLink>(device_, std::move(line));
    // The line is not given the link here: a single readFrame returns by itself and needs no stop.
    return link_->readFrame(*transaction);
  }

  const std::vector<Bytes>& written() { return line_->written; }
  std::vector<std::string> diagnostics() { return board_.diagnostics(); }

  board::MemoryBoard board_;
  Device device_{board_};
  ScriptedLine* line_ = nullptr;
  // Declared last and so destroyed first, while the device and the board it refers to still exist.
  std::unique_ptr<HostLink> link_;
};

// run() starts with 17 (0x11) as the kept answer. Its LEN of 5 is the status and the four bytes of
// id 0, with no data.
TEST_F(HostLinkTest, EnqBeforeAnyAnswerSendsStatus17) {
  runSession({{0x05}});
  ASSERT_GE(written().size(), 1u);
  EXPECT_EQ((Bytes{0x04, 0x05, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x62, 0x26}), written()[0]);
}

// In the request 0x33 is command 51, and LEN 5 covers it and the id 1. The answer's LEN 8 is
// status 0, the id 1 and three data bytes, 00 00 05.
TEST_F(HostLinkTest, FirmwareVersionWorkedExample) {
  const Bytes request = {0x04, 0x05, 0x00, 0x33, 0x01, 0x00, 0x00, 0x00, 0xE1, 0x1C};
  EXPECT_EQ(request, hostframe::encodeRequest(51, 1, {}));
  runSession({request});
  ASSERT_GE(written().size(), 1u);
  EXPECT_EQ((Bytes{0x04, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0xB6, 0x43}), written()[0]);
}

TEST_F(HostLinkTest, IdleBytesAreReportedAndEnqResends) {
  // The clock is fixed because each diagnostic of a skipped byte ends with the board's time. The
  // byte is printed in hex without padding, so 00 shows as "0", and the ENQ is reported like the
  // others before it is served.
  board_.setNow(1700000000);
  runSession({hostframe::encodeRequest(51, 7, {}), {0x00, 0xFF, 0x05}});
  const std::vector<std::string> expected = {"<< 0 1700000000", "<< ff 1700000000", "<< 5 1700000000"};
  std::vector<std::string> lines = diagnostics();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(expected, std::vector<std::string>(lines.begin(), lines.begin() + 3));
  ASSERT_GE(written().size(), 2u);
  EXPECT_EQ(written()[0], written()[1]);  // the resend is the answer to command 51
}

TEST_F(HostLinkTest, LongestPayloadIsAccepted) {
  // Of the 1024 bytes one is the command and four are the id, which leaves 1019 of data. The
  // filler also makes the id nonzero, so none is assigned.
  Bytes payload(1024, 0xAB);
  payload[0] = 51;
  CoreTransaction t;
  EXPECT_EQ(0, readOne(frameWithLength(1024, payload), &t));
  EXPECT_EQ(51u, t.command);
  EXPECT_EQ(1019u, t.data.size());
}

TEST_F(HostLinkTest, TooLongFrameIsRefusedAndItsBytesSkipped) {
  // The length bytes 01 04 read as 0x0401, which is 1025 and one over the limit. The three bytes
  // behind them each take another path in the next read: 33 is only skipped, 05 resends, and 04
  // starts a frame that has no length bytes left.
  Bytes payload = {0x33, 0x05, 0x04};
  runSession({concat({{0x04, 0x01, 0x04}, payload})});
  ASSERT_GE(written().size(), 2u);
  EXPECT_EQ(hostframe::encodeAnswer(CoreApiResult(11)), written()[0]);
  std::vector<std::string> lines = diagnostics();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ("read 117 0104 1025", lines[0]);
  EXPECT_EQ(0u, lines[1].find("<< 33 "));
  EXPECT_EQ(0u, lines[2].find("<< 5 "));
  // The ENQ among the skipped bytes resends the 11; the 04 starts a new
  // frame whose length cannot be read.
  EXPECT_EQ(written()[0], written()[1]);
  EXPECT_EQ("read 110 EMPTY BUF", lines[3]);
}

// With LEN 3 the bytes 01 02 are too few for an id and are not handed on as data either. The
// nonzero id comes from assignId.
TEST_F(HostLinkTest, ShortRequestGetsAnAssignedIdAndNoData) {
  CoreTransaction t;
  EXPECT_EQ(0, readOne(frameWithLength(3, {0x03, 0x01, 0x02}), &t));
  EXPECT_EQ(3u, t.command);
  EXPECT_NE(0u, t.id);
  EXPECT_TRUE(t.data.empty());
}

TEST_F(HostLinkTest, HostIdAndDataAreTaken) {
  CoreTransaction t;
  EXPECT_EQ(0, readOne(hostframe::encodeRequest(2, 0xA1B2C3D4, {1, 2, 3}), &t));
  EXPECT_EQ(0xA1B2C3D4u, t.id);
  EXPECT_EQ((Bytes{1, 2, 3}), t.data);
}

TEST_F(HostLinkTest, FlippedPayloadBitAnswers9WithIdZero) {
  Bytes frame = hostframe::encodeRequest(51, 1, {});
  // Byte 4 is the lowest byte of the id, after the start, two length bytes and the command. The id
  // 1 becomes 0x11, the check word no longer fits, and neither id may show up in the answer.
  frame[4] ^= 0x10;
  runSession({frame});
  ASSERT_GE(written().size(), 1u);
  hostframe::Answer answer;
  ASSERT_TRUE(hostframe::decodeAnswer(written()[0], &answer));
  EXPECT_EQ(9, answer.status);
  EXPECT_EQ(0u, answer.id);
  EXPECT_TRUE(answer.data.empty());
  // The last two bytes, the check word, are cut off; decodeAnswer has already checked them.
  const Bytes frame9 = written()[0];
  EXPECT_EQ((Bytes{0x04, 0x05, 0x00, 0x09, 0, 0, 0, 0}), Bytes(frame9.begin(), frame9.end() - 2));
}

// Records what a session tells its frame observer, and how many frames had
// been written to the line at each call.
class RecordingObserver : public HostFrameObserver {
 public:
  struct Event {
    std::string what;  // "request" or "answer"
    int command;
    int status;
    bool repeated;
    // Tells the order of call and write: an answer's event must count its own frame, a request's
    // event must not yet count the answer to it.
    size_t writtenBefore;
    bool operator==(const Event& o) const {
      return what == o.what && command == o.command && status == o.status && repeated == o.repeated &&
             writtenBefore == o.writtenBefore;
    }
  };
  void requestRead(const CoreTransaction& request) override {
    // A request has no status, so -1 stands in its place.
    events.push_back({"request", static_cast<int>(request.command), -1, false, written()});
  }
  void answerWritten(const CoreApiResult& answer, int command, bool repeated) override {
    events.push_back({"answer", command, answer.status, repeated, written()});
  }
  size_t written() const { return line == nullptr ? 0 : line->written.size(); }

  ScriptedLine* line = nullptr;
  std::vector<Event> events;
};

// Lets a failed comparison print readable events in place of raw bytes.
std::ostream& operator<<(std::ostream& out, const RecordingObserver::Event& e) {
  return out << e.what << " " << e.command << " " << e.status << (e.repeated ? " repeated" : "") << " after "
             << e.writtenBefore;
}

TEST_F(HostLinkTest, TheObserverSeesEachRequestAndEachAnswerOnceWritten) {
  Bytes badCheckWord = hostframe::encodeRequest(16, 2, {});
  // Only the check word is damaged. The frame for command 16 must give no request event, just an
  // answer with status 9 that belongs to no command.
  badCheckWord.back() ^= 1;
  auto line = std::make_unique<ScriptedLine>(
      std::deque<Bytes>{hostframe::encodeRequest(51, 7, {}), {0x05}, badCheckWord, hostframe::encodeRequest(5, 8, {})});
  RecordingObserver observer;
  // Both pointers are set before the move empties `line`; the observer reads its count through its
  // own.
  observer.line = line_ = line.get();
  // Without a main loop a queued command answers 8 at once.
  link_ = std::make_unique<HostLink>(device_, std::move(line), HostLink::MainLoop::kAbsent);
  line_->link = link_.get();
  link_->setFrameObserver(&observer);
  link_->run();

  const int none = HostFrameObserver::kNoCommand;
  // The third number grows with each written frame, the repeat included. Command 5 is seen at 3
  // frames and answered at 4, while the bad frame goes from 2 to 3 with no request event between.
  const std::vector<RecordingObserver::Event> expected = {
      {"request", 51, -1, false, 0},  {"answer", 51, 0, false, 1},  {"answer", 51, 0, true, 2},
      {"answer", none, 9, false, 3},  {"request", 5, -1, false, 3}, {"answer", 5, 8, false, 4},
      {"answer", none, 12, false, 5},  // the script has run out: no frame start
  };
  EXPECT_EQ(expected, observer.events);
  EXPECT_EQ(written().size(), 5u);
}

// Counts the answers the board is told of, and how many had been written by then.
class AnswerCountingBoard : public board::ForwardingBoard {
 public:
  using ForwardingBoard::ForwardingBoard;
  void hostRequestAnswered() override { writtenAtEachCount.push_back(line == nullptr ? 0 : line->written.size()); }
  ScriptedLine* line = nullptr;
  std::vector<size_t> writtenAtEachCount;
};

TEST_F(HostLinkTest, TheBoardIsToldOfEachAnswerAfterItsWriteButNotOfAResendOnEnq) {
  AnswerCountingBoard counting(board_);
  // The fixture's device is tied to the plain board, so the counting board needs a device of its
  // own.
  Device device(counting);
  Bytes broken = hostframe::encodeRequest(51, 2, {});
  broken[4] ^= 0x10;
  auto line = std::make_unique<ScriptedLine>(std::deque<Bytes>{hostframe::encodeRequest(51, 1, {}), broken, {0x05}});
  counting.line = line.get();
  ScriptedLine* written = line.get();
  HostLink link(device, std::move(line));
  written->link = &link;
  link.run();
  // The answers to 51, to the broken frame, its resend on ENQ, and to the line's failure at the end.
  ASSERT_EQ(4u, written->written.size());
  EXPECT_EQ(written->written[1], written->written[2]);
  // The missing 3 is the resend: it is the third frame written, but no new request was answered.
  // The final 4 is the answer to the line running out.
  EXPECT_EQ((std::vector<size_t>{1, 2, 4}), counting.writtenAtEachCount);
}

// The check word is right for LEN 0, so the code must be 11 for the length and not 9 for the check
// word. The command keeps its default because the refusal comes before it is set.
TEST_F(HostLinkTest, FrameWithoutPayloadIsRefused) {
  CoreTransaction t;
  EXPECT_EQ(11, readOne(frameWithLength(0, {}), &t));
  EXPECT_EQ(0u, t.command);
}

TEST_F(HostLinkTest, ReadFailures) {
  struct Case {
    std::deque<Bytes> pieces;
    int code;
    std::string line;
  };
  // Each case stops the read at another step: no start byte, one of two length bytes, two of the
  // seven bytes that LEN 5 asks for, and none of the seven.
  const Case cases[] = {
      {{}, 12, "read 104 EMPTY BUF"},
      {{{0x04, 0x05}}, 11, "read 110 05"},
      {{{0x04, 0x05, 0x00, 0x33, 0x01}}, 11, "read 124  5 3301"},
      {{{0x04, 0x05, 0x00}}, 11, "read 124  5 EMPTY BUF"},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the last diagnostic cannot be one left by the case before.
    board_.clearDiagnostics();
    auto line = std::make_unique<ScriptedLine>(c.pieces);
    HostLink link(device_, std::move(line));
    CoreTransaction t;
    EXPECT_EQ(c.code, link.readFrame(t)) << c.line;
    ASSERT_FALSE(diagnostics().empty());
    EXPECT_EQ(c.line, diagnostics().back());
  }
}

TEST_F(HostLinkTest, PiecesWithAGapFailWithLengthError) {
  Bytes frame = hostframe::encodeRequest(51, 1, {});
  CoreTransaction t;
  // The cut falls after 04 05 00 33 01. The read for payload and check word wants 7 bytes, gets
  // the 2 left in the first burst, and must fail without joining the second burst to them.
  auto line = std::make_unique<ScriptedLine>(
      std::deque<Bytes>{Bytes(frame.begin(), frame.begin() + 5), Bytes(frame.begin() + 5, frame.end())});
  HostLink link(device_, std::move(line));
  EXPECT_EQ(11, link.readFrame(t));
}

// A host-only session has no main loop to pop the queue: a queued command
// answers 8 at once with its id, command 48 answers from the status records
// as they stand, and nothing is left in the queue.
TEST_F(HostLinkTest, WithoutAMainLoopQueuedCommandsAnswer8AtOnce) {
  // The link has a queue object of its own, so this count means something only because CoreQueue
  // objects share their entries. The main thread in the later queue test relies on the same.
  CoreQueue queue;
  const size_t queuedBefore = queue.size();
  auto line = std::make_unique<ScriptedLine>(std::deque<Bytes>{
      hostframe::encodeRequest(21, 11, {}), hostframe::encodeRequest(48, 12, {}), hostframe::encodeRequest(51, 13, {})});
  line_ = line.get();
  link_ = std::make_unique<HostLink>(device_, std::move(line), HostLink::MainLoop::kAbsent);
  line_->link = link_.get();
  link_->run();
  ASSERT_GE(written().size(), 3u);  // then the answer to the line running out
  // The whole frame is compared, so the refusal must carry the request's id 11 as well as the
  // status 8.
  CoreApiResult refused(8);
  refused.id = 11;
  EXPECT_EQ(hostframe::encodeAnswer(refused), written()[0]);
  hostframe::Answer fullStatus;
  ASSERT_TRUE(hostframe::decodeAnswer(written()[1], &fullStatus));
  EXPECT_EQ(12u, fullStatus.id);
  // The status itself depends on the status records; what matters here is that the command was not
  // refused for want of a main loop.
  EXPECT_NE(8, fullStatus.status);
  CoreApiResult version(0, {0x00, 0x00, 0x05});
  version.id = 13;
  EXPECT_EQ(hostframe::encodeAnswer(version), written()[2]);
  EXPECT_EQ(queuedBefore, queue.size());
}

TEST_F(HostLinkTest, WithoutALineNothingIsRead) {
  // The typed null selects the constructor that takes a byte source; a bare nullptr could also
  // convert to the path string.
  HostLink link(device_, std::unique_ptr<HostLine>());
  CoreTransaction t;
  // A leftover id shows that readFrame clears it even when there is no line to read from.
  t.id = 5;
  EXPECT_EQ(8, link.readFrame(t));
  EXPECT_EQ(0u, t.id);
  link.run();  // returns at once
}

TEST_F(HostLinkTest, QueuedCommandTravelsToTheMainThreadAndBack) {
  std::atomic<bool> done{false};
  std::thread mainThread([&done] {
    CoreQueue queue;
    CoreTransaction t;
    while (!done) {
      if (queue.pop(t)) {
        CoreApiResult r(10);
        // The result must carry the id of the request, which is how it finds the caller waiting on
        // it.
        r.id = t.id;
        queue.postResult(r);
      }
      sleepMs(1);
    }
  });
  runSession({hostframe::encodeRequest(5, 0x01020304, {9})});
  // Set only once the session is over. Were the thread to end sooner, the session could wait for a
  // result that nobody posts.
  done = true;
  mainThread.join();
  ASSERT_GE(written().size(), 1u);
  hostframe::Answer answer;
  ASSERT_TRUE(hostframe::decodeAnswer(written()[0], &answer));
  EXPECT_EQ(10, answer.status);
  EXPECT_EQ(0x01020304u, answer.id);
}

TEST(HostFrame, OversizedAnswerBecomesStatus11Alone) {
  // 4093 data bytes and the 4-byte id make 4097, one over the limit. What remains is 6 bytes: the
  // start, LEN 1 in two bytes, the status 0x0B and the check word.
  CoreApiResult big(0, Bytes(4093, 0x55));
  big.id = 3;
  Bytes frame = hostframe::encodeAnswer(big);
  ASSERT_EQ(6u, frame.size());
  EXPECT_EQ((Bytes{0x04, 0x01, 0x00, 0x0B}), Bytes(frame.begin(), frame.begin() + 4));
  const uint8_t body[] = {0x0B};
  EXPECT_EQ(hostframe::frameCrc(1, body, 1), decodeFixed16(frame.data() + 4));
  CoreApiResult largest(0, Bytes(4092, 0x55));
  // 4092 and 4 make exactly 4096, which still fits. The other 10 bytes are the start, two of
  // length, the status, four of id and two of check word.
  EXPECT_EQ(4092u + 10u, hostframe::encodeAnswer(largest).size());
}

TEST(HostFrame, AnswerRoundTripAndCorruption) {
  // The status is wider than a byte on purpose: of 0x1FE only the low 8 bits, 0xFE, travel.
  CoreApiResult r(0x1FE, Bytes{1, 2});
  r.id = 99;
  Bytes frame = hostframe::encodeAnswer(r);
  hostframe::Answer answer;
  ASSERT_TRUE(hostframe::decodeAnswer(frame, &answer));
  EXPECT_EQ(0xFE, answer.status);
  EXPECT_EQ(99u, answer.id);
  EXPECT_EQ((Bytes{1, 2}), answer.data);
  EXPECT_EQ(frame.size(), hostframe::answerFrameSize(frame));
  // Byte 6 lies inside the id, which takes bytes 4 to 7. The start and the length stay right, so
  // only the check word can give the damage away.
  frame[6] ^= 1;
  EXPECT_FALSE(hostframe::decodeAnswer(frame, &answer));
}

}  // namespace
