// frserve on a running fremu against what a shop meets and what a hostile
// local user tries: a journal that cannot be written during a receipt (a
// lock another program holds, or an injected failure standing for a full
// disk), bodies that are deep, huge or hold members no endpoint takes, slow
// and idle clients, the register restarted underneath, and a second frserve
// on the same port. In each, no answer is ever another request's, nothing
// refused reaches the register, and frserve stays up.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/e2e/frserve_fixture.h"

namespace {

// A raw connection to frserve, for clients that do not behave.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { ::close(fd_); }

  bool connected() const { return connected_; }
  bool send(const std::string& bytes) { return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }
  // Whether the server has answered or closed: something to read, or the end.
  bool answeredOrClosed() {
    pollfd p = {fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  // Everything until the server closes (or timeoutMs of silence).
  std::string readAll(int timeoutMs = 30000) {
    std::string out;
    char chunk[4096];
    for (;;) {
      pollfd p = {fd_, POLLIN, 0};
      if (::poll(&p, 1, timeoutMs) <= 0) return out;
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return out;
      out.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

class FrserveFaultTest : public FrserveTest {
 protected:
  // The sale receipts the register made in the shift.
  int receiptsMade() { return ok("GET", "/api/counters/shift")["sales"]["receipts"].get<int>(); }
};

const char* const kOtherReceipt = R"({"id": "other", "type": "sale", "items": [{"name": "Соль", "price": "12.00"}]})";

TEST_F(FrserveFaultTest, AFinishTheJournalCannotTakeIsNotSentAndTheRetryMakesItsOwnDocument) {
  // The first write of the finish's transaction fails, and the drop of the
  // row after it: the row is left as it was before the finish.
  serve({}, {"FRSERVE_TEST_JOURNAL_FAILS=finish:1,forget:1"});
  openDay();
  HttpReply reply = send("POST", "/api/receipts", kReceipt);
  EXPECT_EQ(reply.status, 500) << reply.body.dump();
  Json full = fullStatus();
  EXPECT_EQ(full["last_document"], 2);
  EXPECT_EQ(full["document_in_progress"], "none");
  expectLastDocument(post("/api/receipts", kOtherReceipt), 3);

  // The retry makes the receipt itself: never the other one's number.
  const Json made = post("/api/receipts", kReceipt);
  expectLastDocument(made, 4);
  EXPECT_EQ(made["total"], "225.85");
  EXPECT_FALSE(made.contains("answer_lost")) << made.dump();
  EXPECT_EQ(post("/api/receipts", kReceipt).dump(), made.dump());
  EXPECT_EQ(receiptsMade(), 2);
}

TEST_F(FrserveFaultTest, AnAnswerTheJournalCannotTakeIsKeptAndNothingElseIsSentUntilItIs) {
  serve({}, {"FRSERVE_TEST_JOURNAL_FAILS=record"});
  openDay();
  const Json first = post("/api/receipts", kReceipt);
  expectLastDocument(first, 3);
  // Another document could later pass for this one's: none is made.
  HttpReply reply = send("POST", "/api/receipts", kOtherReceipt);
  EXPECT_EQ(reply.status, 503) << reply.body.dump();
  reply = send("POST", "/api/shift/close", "{}");
  EXPECT_EQ(reply.status, 503) << reply.body.dump();
  EXPECT_EQ(fullStatus()["last_document"], 3);
  EXPECT_EQ(post("/api/receipts", kReceipt).dump(), first.dump());

  // Killed with the answer in memory only: the restart tells the receipt's
  // own number from the register (the status asked since took the ENQ
  // answer), and the other receipt is made after it.
  server_->kill(SIGKILL);
  serve();
  const Json settled = post("/api/receipts", kReceipt);
  EXPECT_EQ(settled["document_number"], 3) << settled.dump();
  EXPECT_EQ(settled["answer_lost"], true) << settled.dump();
  expectLastDocument(post("/api/receipts", kOtherReceipt), 4);
  EXPECT_EQ(post("/api/receipts", kReceipt).dump(), settled.dump());
  EXPECT_EQ(receiptsMade(), 2);
}

TEST_F(FrserveFaultTest, ALockedJournalRefusesTheReceiptAndTheRetryMakesIt) {
  serve();
  openDay();
  // Another program holds the journal: frserve waits its 5 s for the lock,
  // then refuses, having sent nothing.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(dir_.file("journal.sqlite").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  HttpReply reply = send("POST", "/api/receipts", kReceipt);
  EXPECT_EQ(reply.status, 500) << reply.body.dump();
  expectLastDocument(post("/api/receipts", R"({"type": "sale", "items": [{"name": "Соль", "price": "12.00"}]})"), 3);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  const Json made = post("/api/receipts", kReceipt);
  expectLastDocument(made, 4);
  EXPECT_EQ(made["total"], "225.85");
  struct stat st;
  ASSERT_EQ(stat(dir_.file("journal.sqlite").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FrserveFaultTest, DeepHugeAndMisspeltBodiesSendNothingAndFrserveLives) {
  serve();
  openDay();
  const std::string paper = readFileText(register_.directory() + "/paper.txt");

  HttpReply reply = send("POST", "/api/receipts", R"({"id": "deep", "x": )" + std::string(200000, '[') +
                                                      std::string(200000, ']') + "}");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body["error"], "the body nests deeper than 400 levels");
  reply = send("POST", "/api/receipts", std::string(1536 * 1024, ' ') + "{}");
  EXPECT_EQ(reply.status, 413) << reply.body.dump();

  // A head that announces 1.5 GB is refused before a byte of it is read.
  {
    RawClient huge(server_->port());
    ASSERT_TRUE(huge.connected());
    huge.send("POST /api/receipts HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
              "Content-Length: 1500000000\r\n\r\n{\"type\": ");
    EXPECT_EQ(statusLine(huge.readAll()), "HTTP/1.1 413 Payload Too Large");
  }
  {
    RawClient chunked(server_->port());
    chunked.send("POST /api/receipts HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                 "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n");
    EXPECT_EQ(statusLine(chunked.readAll()), "HTTP/1.1 411 Length Required");
  }

  const std::pair<const char*, const char*> misspelt[] = {
      {R"({"type": "sale", "items": [{"name": "Хлеб", "price": "45.50", "qty": "3"}]})", "qty"},
      {R"({"type": "sale", "items": [{"name": "Хлеб", "price": "45.50"}], "paymnets": {"card": "45.50"}})",
       "paymnets"},
      {R"({"type": "sale", "items": [{"name": "Хлеб", "price": "45.50", "discount_amount": "5.00"}]})",
       "discount_amount"},
      {R"({"type": "sale", "items": [{"name": "Хлеб", "price": "45.50"}], "payments": {"qr": "45.50"}})", "qr"},
  };
  for (const auto& [body, member] : misspelt) {
    reply = send("POST", "/api/receipts", body);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_EQ(reply.body["member"], member) << reply.body.dump();
    EXPECT_NE(reply.body["error"].get<std::string>().find(std::string("\"") + member + "\""), std::string::npos);
  }
  reply = send("POST", "/api/cash/in", R"({"amount": "10.00", "amount_cents": 1000})");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(fullStatus()["last_document"], 2);
  EXPECT_EQ(readFileText(register_.directory() + "/paper.txt"), paper);

  // The same members in another order are the same request.
  const Json first = post("/api/receipts", kReceipt);
  expectLastDocument(first, 3);
  const Json again = post("/api/receipts", R"({"payments": {"cash": "300"}, "items": [
      {"quantity": "2", "price": "45.50", "name": "Хлеб"},
      {"tax": 2, "unit": "л", "quantity": "1.5", "price": "89.90", "name": "Молоко"}],
      "type": "sale", "id": "sale-1"})");
  EXPECT_EQ(again.dump(), first.dump());
  EXPECT_EQ(fullStatus()["last_document"], 3);
}

TEST_F(FrserveFaultTest, SlowAndIdleClientsDoNotHoldUpAnAuthenticatedRequest) {
  writeFileText(dir_.file("token"), "s3cret\n");
  // A head deadline far beyond any wait of the request below: the slow
  // clients are still connected when it is answered, so it did not wait
  // for them.
  serve({"--token-file", dir_.file("token"), "--head-timeout", "60000"});
  RawClient slow(server_->port());
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(slow.send("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 4; ++i) {
    idle.push_back(std::make_unique<RawClient>(server_->port()));
    ASSERT_TRUE(idle.back()->connected());
  }
  ASSERT_TRUE(slow.send("X-Slow: 1\r\n"));
  const HttpReply status = send("GET", "/api/status", "", {{"Authorization", "Bearer s3cret"}});
  EXPECT_EQ(status.status, 200);
  EXPECT_EQ(status.body["line_up"], true);
  EXPECT_FALSE(slow.answeredOrClosed());
  for (auto& c : idle) EXPECT_FALSE(c->answeredOrClosed());
  // Its head finished, the slow one is answered too (401: no token).
  ASSERT_TRUE(slow.send("\r\n"));
  EXPECT_EQ(statusLine(slow.readAll()), "HTTP/1.1 401 Unauthorized");
}

TEST_F(FrserveFaultTest, AHeadLateOrOverTheConnectionCapIsRefused) {
  serve({"--head-timeout", "300", "--max-connections", "3"});
  {
    // One byte each 50 ms: never a whole head within 300 ms.
    RawClient slow(server_->port());
    const std::string head = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " + std::string(200, 'a');
    bool closed = false;
    for (char c : head) {
      if (!slow.send(std::string(1, c)) || slow.answeredOrClosed()) {
        closed = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(closed);
    EXPECT_EQ(statusLine(slow.readAll()), "HTTP/1.1 408 Request Timeout");
  }
  // The cap with a head deadline far beyond the test: on a loaded machine
  // an idle connection must not time out before the one over the cap comes.
  server_->kill(SIGTERM);
  serve({"--head-timeout", "60000", "--max-connections", "3"});
  {
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < 3; ++i) open.push_back(std::make_unique<RawClient>(server_->port()));
    RawClient over(server_->port());
    over.send("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(statusLine(over.readAll()), "HTTP/1.1 503 Service Unavailable");
  }
  // The idle ones closed: room again.
  HttpReply status;
  for (int i = 0; i < 100 && status.status != 200; ++i) {
    status = send("GET", "/api/status");
    if (status.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(status.status, 200);
}

TEST_F(FrserveFaultTest, TheRegisterRestartedUnderFrserveIsGotBack) {
  serve();
  openDay();
  ASSERT_EQ(register_.process().terminate(), 0);
  for (int i = 0; i < 2; ++i) {
    const HttpReply down = send("GET", "/api/status");
    EXPECT_EQ(down.status, 503) << down.body.dump();
    EXPECT_EQ(down.body["line_up"], false) << down.body.dump();
  }
  EXPECT_EQ(send("POST", "/api/receipts", kReceipt).status, 503);
  ASSERT_TRUE(register_.process().start());
  const Json made = post("/api/receipts", kReceipt);
  expectLastDocument(made, 3);
  EXPECT_EQ(made["total"], "225.85");
  EXPECT_EQ(ok("GET", "/api/status")["line_up"], true);
  const std::string log = server_->standardError();
  const std::string down = "frserve: the line " + register_.process().hostPath() + " is down";
  const std::string back = "frserve: the line " + register_.process().hostPath() + " is open again";
  EXPECT_NE(log.find(down), std::string::npos) << log;
  EXPECT_EQ(log.find(down), log.rfind(down)) << log;
  EXPECT_NE(log.find(back), std::string::npos) << log;
  EXPECT_EQ(log.find(back), log.rfind(back)) << log;
}

TEST_F(FrserveFaultTest, ASecondFrserveOnThePortIsRefusedAndTheFirstGoesOn) {
  serve();
  std::vector<std::string> args = {"--port", register_.process().hostPath(), "--listen",
                                   "127.0.0.1:" + std::to_string(server_->port()), "--journal",
                                   dir_.file("second.sqlite")};
  FrserveProcess second(args, {});
  EXPECT_FALSE(second.start());
  EXPECT_EQ(second.wait(), 2);
  EXPECT_NE(second.standardError().find("another program listens on it"), std::string::npos)
      << second.standardError();
  openDay();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(fullStatus()["last_document"], 2);
}

}  // namespace
