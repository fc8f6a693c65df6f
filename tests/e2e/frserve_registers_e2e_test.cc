// frserve for a shop: document requests that do not wait and are looked up
// by their id (also across a kill of frserve between the 202 and the
// register's answer), and two registers behind one frserve, each with its
// own line, queue and journal, a stopped one delaying nothing on the other.
#include <signal.h>

#include <chrono>
#include <future>
#include <thread>

#include "client/requests.h"
#include "tests/e2e/frserve_fixture.h"

namespace {

std::string withoutWaiting(std::string body) { return "{\"wait\": false, " + body.substr(1); }

class FrserveShopTest : public FrserveTest {
 protected:
  // Looks the request up until it is no longer pending (each lookup
  // answers at once; the register takes a few seconds at most).
  Json settled(const std::string& id, const std::string& prefix = "") {
    Json state;
    for (int i = 0; i < 600; ++i) {
      state = ok("GET", prefix + "/api/requests/" + id);
      if (state["state"] != "pending") return state;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "still pending: " << state.dump();
    return state;
  }
};

TEST_F(FrserveShopTest, ARequestThatDoesNotWaitIsAnswered202AndLookedUpUntilDone) {
  serve();
  openDay();
  HttpReply reply = send("POST", "/api/receipts", withoutWaiting(kReceipt));
  EXPECT_EQ(reply.status, 202);
  EXPECT_EQ(reply.body.dump(), R"({"id":"sale-1","state":"pending","lookup":"/api/requests/sale-1"})");
  // Taken in turn: a request sent after it is made after it.
  expectLastDocument(post("/api/cash/in", R"({"amount": "5.00"})"), 4);
  const Json done = settled("sale-1");
  EXPECT_EQ(done["state"], "done");
  EXPECT_EQ(done["status"], 200);
  EXPECT_EQ(done["endpoint"], "/api/receipts");
  EXPECT_EQ(done["answer"]["document_number"], 3);
  EXPECT_EQ(done["answer"]["total"], "225.85");
  EXPECT_EQ(done["request"]["id"], "sale-1");
  EXPECT_FALSE(done["request"].contains("wait"));
  // The same request waited for is the one made.
  EXPECT_EQ(post("/api/receipts", kReceipt).dump(), done["answer"].dump());

  reply = send("POST", "/api/receipts", withoutWaiting(R"({"id": "bad-tax", "type": "sale",
      "items": [{"name": "a", "price": "1", "tax": 4}]})"));
  EXPECT_EQ(reply.status, 202);
  const Json refused = settled("bad-tax");
  EXPECT_EQ(refused["state"], "refused");
  EXPECT_EQ(refused["status"], 409);
  EXPECT_EQ(refused["refusal"]["code"], 45);

  reply = send("POST", "/api/cash/in", R"({"wait": false, "amount": "1.00"})");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(send("POST", "/api/cash/in", R"({"wait": false, "id": "c", "amont": "1.00"})").status, 400);
  reply = send("GET", "/api/requests/never-sent");
  EXPECT_EQ(reply.status, 404);
  EXPECT_TRUE(reply.body["error"].is_string());
  EXPECT_EQ(fullStatus()["last_document"], 4);
}

TEST_F(FrserveShopTest, AKillBetweenThe202AndTheAnswerLeavesTheReceiptMadeOnce) {
  serve();
  openDay();
  server_->kill(SIGTERM);
  serve({}, {"FRSERVE_TEST_DIE_BEFORE_RECORD=1"});
  EXPECT_EQ(send("POST", "/api/receipts", withoutWaiting(kReceipt)).status, 202);
  EXPECT_EQ(server_->wait(), 128 + SIGKILL);
  serve();
  const Json done = settled("sale-1");
  EXPECT_EQ(done["state"], "done");
  EXPECT_EQ(done["answer"]["document_number"], 3);
  EXPECT_EQ(done["answer"]["total"], "225.85");  // the register's own answer, asked again
  EXPECT_EQ(send("POST", "/api/receipts", withoutWaiting(kReceipt)).status, 202);
  EXPECT_EQ(settled("sale-1")["answer"]["document_number"], 3);
  EXPECT_EQ(fullStatus()["last_document"], 3);
}

TEST_F(FrserveShopTest, ARefusalIsLookedUpFromTheJournalAcrossARestartUntilARetryMakesIt) {
  serve();
  openDay();
  const std::string badTax = R"({"id": "bad-tax", "type": "sale", "cashier": 20, "password": 30,
      "items": [{"name": "a", "price": "1", "tax": 4}]})";
  EXPECT_EQ(send("POST", "/api/receipts", withoutWaiting(badTax)).status, 202);
  EXPECT_EQ(settled("bad-tax")["state"], "refused");
  EXPECT_EQ(send("POST", "/api/shift/open", R"({"id": "open-again"})").status, 409);  // waited for

  server_->kill(SIGTERM);
  serve();
  for (const auto& [id, code] : {std::pair<const char*, int>{"bad-tax", 45}, {"open-again", 26}}) {
    const Json refused = ok("GET", std::string("/api/requests/") + id);
    EXPECT_EQ(refused["state"], "refused") << refused.dump();
    EXPECT_EQ(refused["status"], 409);
    EXPECT_EQ(refused["refusal"]["code"], code) << refused.dump();
    EXPECT_EQ(refused["request"]["id"], id);
    EXPECT_FALSE(refused["request"].contains("password")) << refused.dump();
  }
  EXPECT_EQ(ok("GET", "/api/requests/bad-tax")["endpoint"], "/api/receipts");
  EXPECT_EQ(ok("GET", "/api/requests/bad-tax")["request"]["cashier"], 20);
  EXPECT_EQ(readFileText(dir_.file("journal.sqlite")).find("\"password\""), std::string::npos);

  // The same id mended is carried out, and its lookup is its document from
  // then on.
  const Json made = post("/api/receipts", R"({"id": "bad-tax", "type": "sale",
      "items": [{"name": "a", "price": "1", "tax": 1}]})");
  expectLastDocument(made, 3);
  server_->kill(SIGTERM);
  serve();
  const Json done = ok("GET", "/api/requests/bad-tax");
  EXPECT_EQ(done["state"], "done");
  EXPECT_EQ(done["answer"]["document_number"], 3);
  EXPECT_EQ(fullStatus()["last_document"], 3);
}

TEST_F(FrserveShopTest, RequestsTakenWithoutWaitingAreHeldUpToTheCapAndOneMoreIsRefused503) {
  // The register stopped under the first one, for far longer than the test:
  // the ones behind it wait in the queue, each holding its body.
  serve({"--max-waiting", "2", "--timeout", "120000"});
  openDay();
  ASSERT_EQ(kill(register_.process().processId(), SIGSTOP), 0);
  const char* const kCash = R"({"wait": false, "id": "ID", "amount": "1.00"})";
  auto cash = [kCash](const std::string& id) {
    std::string body = kCash;
    return body.replace(body.find("ID"), 2, id);
  };
  EXPECT_EQ(send("POST", "/api/cash/in", cash("a")).status, 202);
  EXPECT_EQ(send("POST", "/api/cash/in", cash("b")).status, 202);
  const HttpReply over = send("POST", "/api/cash/in", cash("c"));
  EXPECT_EQ(over.status, 503);
  EXPECT_TRUE(over.body["error"].is_string()) << over.body.dump();
  // An id that waits already takes no more room.
  EXPECT_EQ(send("POST", "/api/cash/in", cash("b")).status, 202);
  EXPECT_EQ(ok("GET", "/api/requests/b")["state"], "pending");
  ASSERT_EQ(kill(register_.process().processId(), SIGCONT), 0);
  EXPECT_EQ(settled("a")["state"], "done");
  EXPECT_EQ(settled("b")["state"], "done");
  EXPECT_EQ(send("GET", "/api/requests/c").status, 404);
  EXPECT_EQ(fullStatus()["last_document"], 4);
  // Room again once they are carried out.
  EXPECT_EQ(send("POST", "/api/cash/in", cash("c")).status, 202);
  EXPECT_EQ(settled("c")["state"], "done");
}

TEST_F(FrserveShopTest, TwoRegistersEachMakeTheirOwnAndAStoppedOneDelaysNothing) {
  RunningRegister till2(dir_.file("till2"));
  startSecondRegister(till2);
  if (HasFatalFailure()) return;
  serve({"--register", "till2=" + till2.process().hostPath(), "--timeout", "2000"});

  const Json listed = ok("GET", "/api/registers")["registers"];
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["name"], "default");
  EXPECT_EQ(listed[0]["factory_number"], "0123456789");
  EXPECT_EQ(listed[1]["name"], "till2");
  EXPECT_EQ(listed[1]["factory_number"], "5555555555");
  EXPECT_EQ(listed[1]["line_up"], true);
  EXPECT_EQ(ok("GET", "/api/registers/till2/factory-number")["factory_number"], "5555555555");
  EXPECT_EQ(ok("GET", "/api/registers/default/factory-number")["factory_number"], "0123456789");
  EXPECT_EQ(send("GET", "/api/registers/till3/status").status, 404);

  openDay();
  EXPECT_EQ(post("/api/registers/till2/fiscalization", kFiscalization)["document_number"], 1);
  EXPECT_EQ(post("/api/registers/till2/shift/open", "{}")["document_number"], 2);

  // Receipts to both at once, the same ids on each: each register's
  // journal is its own.
  std::vector<std::future<HttpReply>> sent;
  for (int i = 0; i < 3; ++i) {
    for (const char* prefix : {"/api", "/api/registers/till2"}) {
      const std::string body = R"({"id": "r)" + std::to_string(i) + R"(", "type": "sale",
          "items": [{"name": "Хлеб", "price": "10"}]})";
      sent.push_back(std::async(std::launch::async, [this, prefix, body] {
        return send("POST", std::string(prefix) + "/receipts", body);
      }));
    }
  }
  for (auto& s : sent) EXPECT_EQ(s.get().status, 200);
  EXPECT_EQ(fullStatus()["last_document"], 5);
  EXPECT_EQ(ok("GET", "/api/registers/till2/status")["full"]["last_document"], 5);
  EXPECT_EQ(ok("GET", "/api/registers/till2/requests/r2")["state"], "done");

  // till2 stopped: its request waits for its answer, the other register's
  // are answered meanwhile, and the list tells till2 busy.
  ASSERT_EQ(kill(till2.process().processId(), SIGSTOP), 0);
  std::future<HttpReply> stuck = std::async(std::launch::async, [this] {
    return send("POST", "/api/registers/till2/receipts", R"({"id": "late", "type": "sale",
        "items": [{"name": "Хлеб", "price": "10"}]})");
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  expectLastDocument(post("/api/receipts", R"({"type": "sale", "items": [{"name": "Хлеб", "price": "1"}]})"), 6);
  const Json during = ok("GET", "/api/registers")["registers"];
  EXPECT_EQ(during[0]["factory_number"], "0123456789");
  EXPECT_EQ(during[1]["busy"], true);
  ASSERT_EQ(kill(till2.process().processId(), SIGCONT), 0);
  const HttpReply late = stuck.get();
  EXPECT_TRUE(late.status == 200 || late.status == 504) << late.body.dump();
  const Json after = ok("GET", "/api/registers/till2/requests/late");
  EXPECT_NE(after["state"], "refused") << after.dump();
  EXPECT_EQ(fullStatus()["last_document"], 6);
}

}  // namespace
