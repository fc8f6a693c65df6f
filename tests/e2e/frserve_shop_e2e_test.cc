// frserve as a shop's only tool for a register: its configuration, its
// printer and the document in progress over HTTP, the operator given with
// each request (and never kept), and reports that answer their figures.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "client/requests.h"
#include "tests/e2e/frserve_fixture.h"

namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(FrserveTest, TheRegistersConfigurationIsReadAndWrittenOverHttp) {
  serve();
  EXPECT_EQ(ok("GET", "/api/factory-number").dump(), R"({"factory_number":"0123456789"})");
  HttpReply reply = send("POST", "/api/factory-number", R"({"factory_number": "9876543210"})");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body["code"], 24);  // set once only
  EXPECT_EQ(ok("GET", "/api/factory-number")["factory_number"], "0123456789");

  const std::string now = ok("GET", "/api/clock")["time"];
  EXPECT_EQ(now.size(), 19u);
  EXPECT_EQ(post("/api/clock", R"({"time": "2031-02-03 04:05:06"})").dump(), R"({"time":"2031-02-03 04:05:06"})");

  // A cashier written and read back: the password is set, never shown.
  Json cashier = post("/api/tables/cashiers/3", R"({"name": "Анна", "permissions": 3, "new_password": 31337})");
  EXPECT_EQ(cashier.dump(), R"({"cashier":3,"name":"Анна","permissions":"0x0003",)"
                            R"("permission_names":["sales","reports"],"password_set":true})");
  EXPECT_EQ(ok("GET", "/api/tables/cashiers/3").dump(), cashier.dump());
  EXPECT_EQ(post("/api/tables/sections/2", R"({"name": "Молочный отдел"})").dump(),
            R"({"section":2,"name":"Молочный отдел"})");
  EXPECT_EQ(ok("GET", "/api/tables/sections/2")["name"], "Молочный отдел");
  EXPECT_EQ(post("/api/tables/discounts/4", R"({"name": "Пенсионная", "percent": "5.00"})").dump(),
            R"({"discount":4,"name":"Пенсионная","kind":"percent","value":"5.00%","in_use":true})");
  EXPECT_EQ(ok("GET", "/api/tables/discounts/4")["kind"], "percent");
  const std::pair<const char*, const char*> bad[] = {
      {"/api/tables/sections/21", R"({"name": "x"})"},
      {"/api/tables/discounts/1", R"({"percent": "5", "amount": "5"})"},
      {"/api/tables/discounts/1", R"({"amount": "5.005"})"},
      {"/api/clock", R"({"time": "tomorrow"})"},
      {"/api/factory-number", R"({"factory_number": "01234567ab"})"},
      {"/api/print", R"({"text": "x", "cashier": 1, "password": 1})"},
  };
  for (const auto& [path, body] : bad) {
    reply = send("POST", path, body);
    EXPECT_EQ(reply.status, 400) << path << " " << body << " " << reply.body.dump();
  }
  EXPECT_EQ(send("GET", "/api/tables/cashiers/0").status, 400);
  EXPECT_EQ(send("GET", "/api/tables/tills/1").status, 404);

  EXPECT_EQ(post("/api/printer", R"({"width": 48})").dump(), R"({"width":48})");
  EXPECT_EQ(ok("GET", "/api/printer").dump(), R"({"width":48})");
  EXPECT_EQ(ok("GET", "/api/printer/status").dump(),
            R"({"ready":true,"code":0,"name":"ok","printer_offline":false,"paper_near_end":false,"paper_out":false})");

  // A document left in progress by another program while frserve was
  // stopped (the line is one program's at a time): its state, then its
  // cancel.
  openDay();
  server_->kill(SIGTERM);
  const Built begin = beginReceiptRequest({20, 30}, ReceiptType::kSale);
  ASSERT_EQ(register_.ask(begin.request.command, begin.request.data), 0);
  serve();
  const Json state = ok("GET", "/api/document");
  EXPECT_EQ(state["document"], "receipt");
  EXPECT_EQ(state["positions"], 0);
  EXPECT_EQ(post("/api/document/cancel").dump(), "{}");
  EXPECT_EQ(ok("GET", "/api/document").dump(), R"({"document":"none"})");

  EXPECT_EQ(post("/api/print", R"({"text": "Спасибо за покупку!", "align": "center", "bold": true})").dump(), "{}");
  EXPECT_NE(readFileText(register_.directory() + "/paper.txt").find("Спасибо за покупку!"), std::string::npos);

  // The new cashier's password went to the register and nowhere else.
  EXPECT_EQ(server_->standardError().find("31337"), std::string::npos);
}

TEST_F(FrserveTest, TheOperatorOfARequestIsUsedForItAloneAndItsPasswordIsNeverKept) {
  serve();
  openDay();
  post("/api/tables/cashiers/3", R"({"name": "Анна Петровна", "permissions": 65535, "new_password": 31337})");
  const Json receipt = post("/api/receipts", R"({"id": "anna-1", "cashier": 3, "password": 31337, "type": "sale",
      "items": [{"name": "Хлеб", "price": "45.50"}]})");
  expectLastDocument(receipt, 3);
  EXPECT_NE(readFileText(register_.directory() + "/paper.txt").find("Анна Петровна"), std::string::npos);
  // The same id with the password left out or another one is the same
  // request: the password is no part of what the journal keeps.
  EXPECT_EQ(post("/api/receipts", R"({"id": "anna-1", "cashier": 3, "password": 1, "type": "sale",
      "items": [{"name": "Хлеб", "price": "45.50"}]})")
                .dump(),
            receipt.dump());
  HttpReply reply = send("POST", "/api/cash/in", R"({"cashier": 3, "password": 1, "amount": "10"})");
  EXPECT_EQ(reply.status, 409) << reply.body.dump();
  reply = send("POST", "/api/cash/in", R"({"cashier": 3, "amount": "10"})");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body["error"], "\"cashier\" needs its \"password\"");
  EXPECT_EQ(fullStatus()["last_document"], 3);

  server_->kill(SIGTERM);
  const std::string journal = fileBytes(dir_.file("journal.sqlite"));
  EXPECT_NE(journal.find("anna-1"), std::string::npos);
  EXPECT_EQ(journal.find("31337"), std::string::npos);
  EXPECT_EQ(journal.find("\"password\""), std::string::npos);
  EXPECT_EQ(server_->standardError().find("31337"), std::string::npos);

  // Without a cashier of its own frserve takes documents only with one in
  // the body; the rest answer 401 and send nothing.
  server_ = std::make_unique<FrserveProcess>(
      std::vector<std::string>{"--port", register_.process().hostPath(), "--listen", "127.0.0.1:0", "--journal",
                               dir_.file("journal.sqlite")},
      std::vector<std::string>{});
  ASSERT_TRUE(server_->start()) << server_->standardError();
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{
           {"POST", "/api/receipts"}, {"POST", "/api/reports/x"}, {"GET", "/api/tables/cashiers/3"},
           {"GET", "/api/printer"}, {"POST", "/api/clock"}}) {
    reply = send(method, path,
                 path == "/api/receipts" ? R"({"type": "sale", "items": [{"name": "Хлеб", "price": "1"}]})"
                 : path == "/api/clock"  ? R"({"time": "2031-01-01 00:00:00"})"
                                         : "");
    EXPECT_EQ(reply.status, 401) << path;
    EXPECT_TRUE(reply.body["error"].is_string()) << path;
  }
  EXPECT_EQ(fullStatus()["last_document"], 3);
  expectLastDocument(post("/api/receipts", R"({"cashier": 3, "password": 31337, "type": "sale",
      "items": [{"name": "Хлеб", "price": "1"}]})"),
                     4);
}

TEST_F(FrserveTest, ReportsAnswerTheFiguresTheyPrint) {
  serve();
  openDay();
  post("/api/cash/in", R"({"amount": "500.00"})");
  post("/api/receipts", kReceipt);
  const Json shift = ok("GET", "/api/counters/shift");
  EXPECT_EQ(shift["sales"]["total"], "225.85");
  EXPECT_EQ(post("/api/reports/x").dump(), shift.dump());
  post("/api/cash/out", R"({"amount": "725.85"})");
  const Json beforeClose = ok("GET", "/api/counters/shift");
  const Json close = post("/api/shift/close", R"({"id": "close-1"})");
  expectLastDocument(close, 6);
  EXPECT_EQ(close["counters"].dump(), beforeClose.dump());
  EXPECT_EQ(close["counters"]["withdrawal_sum"], "725.85");
  // The journal keeps the figures with the answer.
  EXPECT_EQ(post("/api/shift/close", R"({"id": "close-1"})").dump(), close.dump());
}

}  // namespace
