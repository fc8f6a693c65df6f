// frserve on a running fremu, driven over HTTP on the loopback as a POS
// program would: every endpoint, a whole day that frarchive verify accepts,
// refusals, bad input and missing tokens that send nothing, and a receipt id
// given twice, also after frserve was killed between the register's answer
// and the journal's record: one document, the same answer.
#include <signal.h>

#include <algorithm>
#include <ctime>
#include <sstream>

#include "base/result_codes.h"
#include "client/answers.h"
#include "client/requests.h"
#include "client/value_text.h"
#include "tests/e2e/frserve_fixture.h"

namespace {

TEST_F(FrserveTest, AWholeDayThroughTheApiLeavesASoundArchive) {
  serve();
  const Json identity = ok("GET", "/api/identity");
  EXPECT_EQ(identity["factory_number"], "0123456789");
  EXPECT_EQ(identity["registered"], false);
  openDay();
  EXPECT_EQ(ok("GET", "/api/identity")["registration"]["inn"], "7701234567");

  Json cash = post("/api/cash/in", R"({"amount": "1000.00"})");
  expectLastDocument(cash, 3);
  EXPECT_EQ(cash["cash_in_drawer"], "1000.00");
  const Json receipt = post("/api/receipts", kReceipt);
  expectLastDocument(receipt, 4);
  EXPECT_EQ(receipt.dump(), Json({{"document_number", 4},
                                  {"fiscal_sign", receipt["fiscal_sign"]},
                                  {"time", receipt["time"]},
                                  {"shift_number", 1},
                                  {"receipt_number", 1},
                                  {"total", "225.85"},
                                  {"change", "74.15"}})
                                .dump());
  for (const char* type : {"purchase", "sale-return", "purchase-return"}) {
    const Json r = post("/api/receipts", std::string(R"({"type": ")") + type +
                                             R"(", "items": [{"name": "Сыр", "price": "30", "section": 2,
                                                "discount": "5.00"}], "payments": {"card": "25"}})");
    EXPECT_EQ(r["total"], "25.00") << type;
  }
  EXPECT_EQ(fullStatus()["last_document"], 7);

  for (const char* report : {"since-registration", "gross", "departments"}) {
    EXPECT_EQ(post(std::string("/api/reports/") + report).dump(), "{}") << report;
  }
  EXPECT_EQ(post("/api/reports/x").dump(), ok("GET", "/api/counters/shift").dump());
  EXPECT_EQ(post("/api/tape", "{}").dump(), "{}");
  EXPECT_EQ(post("/api/tape", R"({"from": 5})").dump(), "{}");
  EXPECT_EQ(post("/api/copies/4").dump(), "{}");

  const Json shift = ok("GET", "/api/counters/shift");
  EXPECT_EQ(shift["sales"]["receipts"], 1);
  EXPECT_EQ(shift["sales"]["total"], "225.85");
  EXPECT_EQ(shift["deposit_sum"], "1000.00");
  EXPECT_EQ(ok("GET", "/api/counters/registration")["sales"]["total"], "225.85");
  EXPECT_TRUE(ok("GET", "/api/counters/gross").contains("shift_number"));
  const Json sections = ok("GET", "/api/counters/sections")["sections"];
  ASSERT_TRUE(sections.is_array());
  EXPECT_FALSE(sections.empty());

  const Json status = ok("GET", "/api/status");
  EXPECT_EQ(status["short"]["shift_open"], true);
  const std::string drawer = status["short"]["cash_in_drawer"];
  cash = post("/api/cash/out", "{\"amount\": \"" + drawer + "\"}");
  expectLastDocument(cash, 8);
  EXPECT_EQ(cash["cash_in_drawer"], "0.00");
  const Json close = post("/api/shift/close", "{}");
  expectLastDocument(close, 9);
  EXPECT_EQ(close["shift_number"], 1);

  const std::string today = localTimeText(static_cast<uint32_t>(time(nullptr))).substr(0, 10);
  EXPECT_EQ(post("/api/reports/period", "{\"from\": \"" + today + "\", \"to\": \"" + today + " 23:59:59\"}").dump(),
            "{}");
  EXPECT_EQ(post("/api/reports/shifts", R"({"first": 1, "last": 1})").dump(), "{}");
  EXPECT_EQ(fullStatus()["last_document"], 9);

  server_->kill(SIGTERM);
  ASSERT_EQ(register_.process().terminate(), 0);
  const std::string archive = register_.directory() + "/sd/V0XD24TX";
  const ProgramRun verify =
      runProgramCapturing(FRARCHIVE_PATH, {"verify", archive, "--eeprom", register_.directory() + "/eeprom"});
  EXPECT_EQ(verify.output, archive + ": sound, 9 documents\n");
  EXPECT_EQ(verify.status, 0);
}

TEST_F(FrserveTest, RefusalsAndBadInputAnswerAsTheyShould) {
  serve();
  expectLastDocument(post("/api/fiscalization", kFiscalization), 1);
  HttpReply reply = send("POST", "/api/receipts", kReceipt);
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body.dump(), Json({{"code", 27},
                                     {"name", result::name(27)},
                                     {"message", result::meaning(27)},
                                     {"step", "begin"}})
                                   .dump());
  expectLastDocument(post("/api/shift/open"), 2);

  // A position the register refuses: the receipt is cancelled and the
  // answer names the position.
  reply = send("POST", "/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1"},
      {"name": "b", "price": "2", "tax": 4}]})");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body["code"], 45);
  EXPECT_EQ(reply.body["position"], 2);
  EXPECT_EQ(reply.body["step"], "position 2");
  EXPECT_EQ(fullStatus()["document_in_progress"], "none");
  // The refused id is free again: the same document once its cause is gone.
  reply = send("POST", "/api/receipts", R"({"id": "x", "type": "sale", "items": [{"name": "a", "price": "10"}],
      "payments": {"cash": "5"}})");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body["step"], "finish");
  expectLastDocument(post("/api/receipts", R"({"id": "x", "type": "sale", "items": [{"name": "a", "price": "10"}],
      "payments": {"cash": "10"}})"),
                     3);

  const std::pair<const char*, const char*> bad[] = {
      {"/api/receipts", "{\"type\": \"sale\""},
      {"/api/receipts", R"({"type": "sale", "items": [{"name": "a", "price": "1.005"}]})"},
      {"/api/cash/in", R"({"amount": "-5"})"},
      {"/api/reports/period", R"({"from": "yesterday", "to": "2024-01-01"})"},
      {"/api/reports/shifts", R"({"first": 1})"},
      {"/api/tape", R"({"from": "five"})"},
      {"/api/copies/zero", ""},
      {"/api/fiscalization", R"({"inn": "12"})"},
  };
  for (const auto& [path, body] : bad) {
    reply = send("POST", path, body);
    EXPECT_EQ(reply.status, 400) << path << " " << body;
    EXPECT_TRUE(reply.body["error"].is_string()) << reply.body.dump();
  }
  EXPECT_EQ(send("GET", "/api/counters/weekly").status, 404);
  EXPECT_EQ(send("POST", "/api/nothing", "{}").status, 404);
  EXPECT_EQ(fullStatus()["last_document"], 3);
  reply = send("POST", "/api/copies/99");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body["code"], 17);

  // The log names each request, nothing of its body or the password.
  const std::string log = server_->standardError();
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.rfind("GET /api/", 0) == 0 || line.rfind("POST /api/", 0) == 0) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 2) << line;
  }
}

// A refusal caused by figures names them in its message and as members:
// the receipt's total (read before the receipt is cancelled) against the
// payments, the drawer's cash against the amount asked, the document
// looked for. The status stays 409 and nothing is made.
TEST_F(FrserveTest, RefusalsNameTheFiguresThatCausedThem) {
  serve();
  openDay();
  HttpReply reply = send("POST", "/api/receipts", R"({"type": "sale", "items": [{"name": "Чай", "price": "45.50",
      "quantity": "2"}], "payments": {"cash": "90.99"}})");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body.dump(),
            Json({{"code", 47},
                  {"name", "sums disagree"},
                  {"message", "receipt sums do not agree: the payments 90.99 (cash 90.99, card 0.00) are 0.01 short "
                              "of the receipt's total 91.00"},
                  {"step", "finish"},
                  {"receipt_total", "91.00"},
                  {"cash_payment", "90.99"},
                  {"card_payment", "0.00"}})
                .dump());
  EXPECT_EQ(fullStatus()["document_in_progress"], "none");

  expectLastDocument(post("/api/cash/in", R"({"amount": "100"})"), 3);
  reply = send("POST", "/api/cash/out", R"({"amount": "100.01"})");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body["code"], 40);
  EXPECT_EQ(reply.body["message"],
            result::meaning(40) + std::string(": the drawer holds 100.00, 0.01 less than the 100.01 the withdrawal "
                                              "asks for"));
  EXPECT_EQ(reply.body["drawer_cash"], "100.00");
  EXPECT_EQ(reply.body["amount"], "100.01");

  reply = send("POST", "/api/copies/99");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body["looked_for"], "document 99");
  EXPECT_EQ(reply.body["message"], result::meaning(17) + std::string(": the archive holds documents 1 to 3, not 99"));
  reply = send("POST", "/api/shift/close");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body["drawer_cash"], "100.00");
  EXPECT_EQ(fullStatus()["last_document"], 3);
}

TEST_F(FrserveTest, TheSameReceiptIdMakesOneDocumentAndGetsTheSameAnswer) {
  serve();
  openDay();
  const Json first = post("/api/receipts", kReceipt);
  expectLastDocument(first, 3);
  const std::string paper = readFileText(register_.directory() + "/paper.txt");
  EXPECT_EQ(post("/api/receipts", kReceipt).dump(), first.dump());
  EXPECT_EQ(readFileText(register_.directory() + "/paper.txt"), paper);
  EXPECT_EQ(fullStatus()["last_document"], 3);

  // The same id on another request is refused and sends nothing.
  HttpReply reply = send("POST", "/api/receipts", R"({"id": "sale-1", "type": "sale",
      "items": [{"name": "Хлеб", "price": "1"}]})");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body["error"], "the id \"sale-1\" was given to another request");

  // A restart keeps the journal.
  server_->kill(SIGTERM);
  serve();
  EXPECT_EQ(post("/api/receipts", kReceipt).dump(), first.dump());
  EXPECT_EQ(fullStatus()["last_document"], 3);
}

TEST_F(FrserveTest, AKillBetweenTheAnswerAndTheJournalMakesOneDocument) {
  receiptWhoseAnswerIsNotRecorded();
  serve();
  const Json settled = post("/api/receipts", kReceipt);
  expectLastDocument(settled, 3);
  EXPECT_EQ(settled["receipt_number"], 1);
  EXPECT_EQ(settled["total"], "225.85");
  EXPECT_EQ(settled["change"], "74.15");
  EXPECT_EQ(post("/api/receipts", kReceipt).dump(), settled.dump());
  EXPECT_EQ(fullStatus()["last_document"], 3);
  // Printed once.
  const std::string paper = readFileText(register_.directory() + "/paper.txt");
  EXPECT_EQ(paper.find("КАССОВЫЙ ЧЕК"), paper.rfind("КАССОВЫЙ ЧЕК"));
  EXPECT_NE(paper.find("КАССОВЫЙ ЧЕК"), std::string::npos);

  // The archive holds the receipt once, and it is the one the answer tells.
  server_->kill(SIGTERM);
  ASSERT_EQ(register_.process().terminate(), 0);
  const std::string archive = register_.directory() + "/sd/V0XD24TX";
  const ProgramRun verify =
      runProgramCapturing(FRARCHIVE_PATH, {"verify", archive, "--eeprom", register_.directory() + "/eeprom"});
  EXPECT_EQ(verify.output, archive + ": sound, 3 documents\n");
  const ProgramRun show = runProgramCapturing(FRARCHIVE_PATH, {"show", archive, "--json"});
  ASSERT_EQ(show.status, 0) << show.output;
  const Json documents = Json::parse(show.output, nullptr, false)["documents"];
  ASSERT_TRUE(documents.is_array()) << show.output;
  std::vector<std::string> kinds;
  for (const Json& d : documents) kinds.push_back(d["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"fiscalization", "shift open", "receipt"}));
  const Json& receipt = documents.back();
  EXPECT_EQ(receipt["number"], settled["document_number"]);
  EXPECT_EQ(receipt["time"], settled["time"]);
  EXPECT_EQ(receipt["sign"].get<uint64_t>(), std::stoull(settled["fiscal_sign"].get<std::string>()));
}

TEST_F(FrserveTest, AnAnswerNoLongerHeldIsSettledFromTheRegistersState) {
  receiptWhoseAnswerIsNotRecorded();
  // Another program on the line since: the register's last answer is no
  // longer the receipt's.
  ASSERT_EQ(register_.ask(command::kShortStatus), 0);
  serve();
  const Json settled = post("/api/receipts", kReceipt);
  const Json full = fullStatus();
  EXPECT_EQ(full["last_document"], 3);
  EXPECT_EQ(settled.dump(), Json({{"document_number", 3}, {"time", full["last_document_time"]}, {"answer_lost", true}})
                                .dump());
  EXPECT_EQ(post("/api/receipts", kReceipt).dump(), settled.dump());
  EXPECT_EQ(fullStatus()["last_document"], 3);
}

TEST_F(FrserveTest, OtherAddressesNeedTheTokenAndNothingIsSentWithoutIt) {
  std::vector<std::string> args = standardArgs();
  args[3] = "0.0.0.0:0";
  FrserveProcess refused(args, {});
  EXPECT_FALSE(refused.start());
  EXPECT_EQ(refused.wait(), 2);
  EXPECT_NE(refused.standardError().find("needs --token-file"), std::string::npos) << refused.standardError();

  writeFileText(dir_.file("token"), "s3cret-token\n");
  args.push_back("--token-file");
  args.push_back(dir_.file("token"));
  server_ = std::make_unique<FrserveProcess>(args, std::vector<std::string>{});
  ASSERT_TRUE(server_->start()) << server_->standardError();
  for (const httplib::Headers& headers : {httplib::Headers{}, httplib::Headers{{"Authorization", "Bearer wrong"}},
                                          httplib::Headers{{"Authorization", "s3cret-token"}}}) {
    const HttpReply reply = send("POST", "/api/fiscalization", kFiscalization, headers);
    EXPECT_EQ(reply.status, 401);
    EXPECT_EQ(reply.body.dump(), R"({"error":"a missing or wrong token"})");
  }
  const httplib::Headers good = {{"Authorization", "Bearer s3cret-token"}};
  const HttpReply status = send("GET", "/api/status", "", good);
  ASSERT_EQ(status.status, 200);
  EXPECT_EQ(status.body["full"]["last_document"], 0);  // the fiscalization was never sent
}

TEST_F(FrserveTest, ThePasswordIsNeverOnTheCommandLineNorInTheProcess) {
  std::vector<std::string> args = {"--port", register_.process().hostPath(), "--listen", "127.0.0.1:0",
                                   "--cashier", "20", "--password", "30"};
  FrserveProcess refused(args, {});
  EXPECT_FALSE(refused.start());
  EXPECT_EQ(refused.standardError(),
            "frserve: the password is never taken from the command line: --password-file FILE or "
            "FRSERVE_PASSWORD\n");

  server_ = std::make_unique<FrserveProcess>(
      std::vector<std::string>{"--port", register_.process().hostPath(), "--listen", "127.0.0.1:0", "--cashier",
                               "20"},
      std::vector<std::string>{"FRSERVE_PASSWORD=30"});
  ASSERT_TRUE(server_->start()) << server_->standardError();
  openDay();  // the password from the environment works
  const std::string environment = readFileText("/proc/" + std::to_string(server_->pid()) + "/environ");
  EXPECT_EQ(environment.find("FRSERVE_PASSWORD=30"), std::string::npos);
  EXPECT_NE(environment.find("FRSERVE_PASSWORD=**"), std::string::npos);
}

}  // namespace
