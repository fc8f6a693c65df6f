// frserve as a shop's only tool for a register: its configuration, its
// printer and the document in progress over HTTP, the operator given with
// each request (and never kept), and reports that answer their figures.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <fstream>
#include <iterator>

#include "client/requests.h"
#include "tests/e2e/frserve_fixture.h"

namespace {

// Reads the file as raw bytes, so a binary one such as the journal is searched whole, zero bytes
// included. A file that cannot be opened gives an empty string, in which no text is found; a
// caller checking that something is absent should first find something that must be there.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value of the item with this tag among an exported document's items
// (or a structure's); `missing` when none has it.
Json tagValue(const Json& items, int tag, const Json& missing = nullptr) {
  // Anything but an array, null included, counts as having no items, so lookups can be nested: a
  // structure that was not found gives null, and a lookup inside it gives its own `missing`.
  if (items.is_array()) {
    for (const Json& item : items) {
      // An item without a tag reads as -1 and matches none of the tags asked for. The first match
      // wins, and since the item is const its "value" must exist.
      if (item.value("tag", -1) == tag) return item["value"];
    }
  }
  return missing;
}

// Turns an amount's text into whole hundredths, so that sums are exact: "225.85" has its dot at 3,
// 3 + 3 is its length 6, and 225 * 100 + 85 gives 22585. Anything without exactly two characters
// after the dot, a null from a failed lookup included, fails the test and counts as 0, and the
// test goes on.
int64_t cents(const Json& amount) {
  const std::string text = amount.is_string() ? amount.get<std::string>() : "";
  const size_t dot = text.find('.');
  if (text.empty() || dot == std::string::npos || dot + 3 != text.size()) {
    ADD_FAILURE() << "not an amount: " << amount.dump();
    return 0;
  }
  return std::stoll(text.substr(0, dot)) * 100 + std::stoll(text.substr(dot + 1));
}

// The way back from cents(), for amounts of zero or more. The padding to two digits matters, as
// the result is compared as text: 22505 gives "225.05", and 0 gives "0.00".
std::string money(int64_t cents) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return text;
}

// Writes each setting and reads it back. Most answers are compared as dumped text, which also
// catches a field too many or in another place, such as a password shown again.
TEST_F(FrserveTest, TheRegistersConfigurationIsReadAndWrittenOverHttp) {
  serve();
  EXPECT_EQ(ok("GET", "/api/factory-number").dump(), R"({"factory_number":"0123456789"})");
  // The register of the fixture has its number already, so a well-formed second one is refused
  // with 409 and the register's code, and the read after it shows the old number still in force.
  HttpReply reply = send("POST", "/api/factory-number", R"({"factory_number": "9876543210"})");
  EXPECT_EQ(reply.status, 409);
  EXPECT_EQ(reply.body["code"], 24);  // set once only
  EXPECT_EQ(ok("GET", "/api/factory-number")["factory_number"], "0123456789");

  const std::string now = ok("GET", "/api/clock")["time"];
  // 19 characters is the length of "2031-02-03 04:05:06". The value itself is not compared, as it
  // depends on when the test runs.
  EXPECT_EQ(now.size(), 19u);
  EXPECT_EQ(post("/api/clock", R"({"time": "2031-02-03 04:05:06"})").dump(), R"({"time":"2031-02-03 04:05:06"})");

  // A cashier written and read back: the password is set, never shown.
  Json cashier = post("/api/tables/cashiers/3", R"({"name": "Анна", "permissions": 3, "new_password": 31337})");
  // Permissions go in as a number and come back as four hex digits with their names: 3 is 0x0003,
  // the two lowest bits, named sales and reports.
  EXPECT_EQ(cashier.dump(), R"({"cashier":3,"name":"Анна","permissions":"0x0003",)"
                            R"("permission_names":["sales","reports"],"password_set":true})");
  EXPECT_EQ(ok("GET", "/api/tables/cashiers/3").dump(), cashier.dump());
  EXPECT_EQ(post("/api/tables/sections/2", R"({"name": "Молочный отдел"})").dump(),
            R"({"section":2,"name":"Молочный отдел"})");
  EXPECT_EQ(ok("GET", "/api/tables/sections/2")["name"], "Молочный отдел");
  EXPECT_EQ(post("/api/tables/discounts/4", R"({"name": "Пенсионная", "percent": "5.00"})").dump(),
            R"({"discount":4,"name":"Пенсионная","kind":"percent","value":"5.00%","in_use":true})");
  EXPECT_EQ(ok("GET", "/api/tables/discounts/4")["kind"], "percent");
  // Bodies answered 400, unlike the 409 with a code that the second factory number gets: a section
  // out of range, a discount both percent and amount, a third decimal, a time that is none,
  // letters among the digits, and a print that names an operator.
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
  // A row number out of range in a known table is a bad request, while a table that does not exist
  // is not found.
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
  // frserve has to let go of the line before the test can speak to the register itself.
  server_->kill(SIGTERM);
  // Only the beginning of a receipt is sent, so it stays open with no positions. The assertion
  // matters: had the register refused it, there would be no document to look at or cancel.
  const Built begin = beginReceiptRequest({20, 30}, ReceiptType::kSale);
  ASSERT_EQ(register_.ask(begin.request.command, begin.request.data), 0);
  serve();
  const Json state = ok("GET", "/api/document");
  EXPECT_EQ(state["document"], "receipt");
  EXPECT_EQ(state["positions"], 0);
  EXPECT_EQ(post("/api/document/cancel").dump(), "{}");
  EXPECT_EQ(ok("GET", "/api/document").dump(), R"({"document":"none"})");

  EXPECT_EQ(post("/api/print", R"({"text": "Спасибо за покупку!", "align": "center", "bold": true})").dump(), "{}");
  // The paper is read as soon as the request is answered, with no waiting, so the text has to be
  // on it by then.
  EXPECT_NE(readFileText(register_.directory() + "/paper.txt").find("Спасибо за покупку!"), std::string::npos);

  // The new cashier's password went to the register and nowhere else.
  EXPECT_EQ(server_->standardError().find("31337"), std::string::npos);
}

TEST_F(FrserveTest, TheOperatorOfARequestIsUsedForItAloneAndItsPasswordIsNeverKept) {
  serve();
  openDay();
  // 65535 sets all sixteen permission bits, so the refusal of this cashier further down comes from
  // the wrong password and not from a missing right.
  post("/api/tables/cashiers/3", R"({"name": "Анна Петровна", "permissions": 65535, "new_password": 31337})");
  const Json receipt = post("/api/receipts", R"({"id": "anna-1", "cashier": 3, "password": 31337, "type": "sale",
      "items": [{"name": "Хлеб", "price": "45.50"}]})");
  expectLastDocument(receipt, 3);
  // The name on the paper shows that the receipt was made under cashier 3 and not under the
  // operator frserve was started with.
  EXPECT_NE(readFileText(register_.directory() + "/paper.txt").find("Анна Петровна"), std::string::npos);
  // The same id with the password left out or another one is the same
  // request: the password is no part of what the journal keeps.
  EXPECT_EQ(post("/api/receipts", R"({"id": "anna-1", "cashier": 3, "password": 1, "type": "sale",
      "items": [{"name": "Хлеб", "price": "45.50"}]})")
                .dump(),
            receipt.dump());
  // With no id to match an earlier request this one reaches the register, which refuses the
  // password. The next one lacks the password altogether and is turned down as a bad body. Neither
  // may use up a document number.
  HttpReply reply = send("POST", "/api/cash/in", R"({"cashier": 3, "password": 1, "amount": "10"})");
  EXPECT_EQ(reply.status, 409) << reply.body.dump();
  reply = send("POST", "/api/cash/in", R"({"cashier": 3, "amount": "10"})");
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.body["error"], "\"cashier\" needs its \"password\"");
  EXPECT_EQ(fullStatus()["last_document"], 3);

  server_->kill(SIGTERM);
  const std::string journal = fileBytes(dir_.file("journal.sqlite"));
  // Finding the id first proves that the journal was really read; without it the searches for the
  // password would pass on an empty string too.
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
    // The receipt and the clock get bodies that are otherwise well formed, so that the missing
    // operator is what is answered and not a bad body.
    reply = send(method, path,
                 path == "/api/receipts" ? R"({"type": "sale", "items": [{"name": "Хлеб", "price": "1"}]})"
                 : path == "/api/clock"  ? R"({"time": "2031-01-01 00:00:00"})"
                                         : "");
    EXPECT_EQ(reply.status, 401) << path;
    EXPECT_TRUE(reply.body["error"].is_string()) << path;
  }
  // The status is still answered without an operator, and shows that the refused requests made no
  // document. The receipt after it, with its operator in the body, takes the next number, 4.
  EXPECT_EQ(fullStatus()["last_document"], 3);
  expectLastDocument(post("/api/receipts", R"({"cashier": 3, "password": 31337, "type": "sale",
      "items": [{"name": "Хлеб", "price": "1"}]})"),
                     4);
}

// Compares the figures answered by the X-report and by the shift close with the counters read just
// before each.
TEST_F(FrserveTest, ReportsAnswerTheFiguresTheyPrint) {
  serve();
  openDay();
  post("/api/cash/in", R"({"amount": "500.00"})");
  post("/api/receipts", kReceipt);
  const Json shift = ok("GET", "/api/counters/shift");
  EXPECT_EQ(shift["sales"]["total"], "225.85");
  // Equal to the counters read before it, so the X-report itself changes none of them.
  EXPECT_EQ(post("/api/reports/x").dump(), shift.dump());
  // 725.85 is the deposit of 500.00 and the receipt's 225.85 together. The counters are read again
  // after it, since the close has to include this withdrawal.
  post("/api/cash/out", R"({"amount": "725.85"})");
  const Json beforeClose = ok("GET", "/api/counters/shift");
  const Json close = post("/api/shift/close", R"({"id": "close-1"})");
  // Opening the day took numbers 1 and 2, the deposit 3, the receipt 4 and the withdrawal 5. The
  // X-report took none, so the close is 6.
  expectLastDocument(close, 6);
  EXPECT_EQ(close["counters"].dump(), beforeClose.dump());
  EXPECT_EQ(close["counters"]["withdrawal_sum"], "725.85");
  // The journal keeps the figures with the answer.
  EXPECT_EQ(post("/api/shift/close", R"({"id": "close-1"})").dump(), close.dump());
}

// Makes eight documents over HTTP, then checks the answers against the archive exported from the
// register's own storage, and the X-report against sums worked out from that archive. The order of
// the requests matters, as the checks find documents by their position.
TEST_F(FrserveTest, ABlankRegisterIsSetUpToItsFirstShiftCloseOverHttpAloneAndItsArchiveHoldsEveryFigure) {
  RunningRegister blank(dir_.file("blank"), {"--clock", "2024-06-03 07:55:00"});
  std::string failure;
  ASSERT_TRUE(blank.start(&failure)) << failure;
  // The test's own hold on the line has to end before frserve opens it.
  blank.releaseLine();
  // Replacing server_ points the fixture's helpers at the blank register. It gets a journal of its
  // own, so ids such as sale-1 start fresh.
  server_ = std::make_unique<FrserveProcess>(
      std::vector<std::string>{"--port", blank.process().hostPath(), "--listen", "127.0.0.1:0", "--cashier", "20",
                               "--password-file", dir_.file("password"), "--journal", dir_.file("blank.sqlite")},
      std::vector<std::string>{});
  ASSERT_TRUE(server_->start()) << server_->standardError();

  EXPECT_EQ(post("/api/factory-number", R"({"factory_number": "0987654321"})")["factory_number"], "0987654321");
  EXPECT_EQ(post("/api/clock", R"({"time": "2024-06-03 08:00:00"})")["time"], "2024-06-03 08:00:00");
  // The clock runs on after it is set, so only the beginning is compared: any time from 08:00:00
  // to 08:09:59 passes.
  EXPECT_EQ(ok("GET", "/api/clock")["time"].get<std::string>().rfind("2024-06-03 08:0", 0), 0u);
  EXPECT_EQ(post("/api/tables/cashiers/3", R"({"name": "Анна Петровна", "permissions": 19, "new_password": 3131})")
                ["password_set"],
            true);
  EXPECT_EQ(post("/api/tables/sections/2", R"({"name": "Молочный отдел"})")["name"], "Молочный отдел");

  // Every document the API answered, by its number.
  std::map<uint32_t, Json> answered;
  // Posts a request that must make a document and keeps the answer under its number for the
  // comparison with the archive. An answer without a number fails here and is filed under 0, which
  // no document is compared with.
  auto document = [&](const std::string& path, const std::string& body) {
    const Json answer = post(path, body);
    EXPECT_TRUE(answer.contains("document_number")) << path << ": " << answer.dump();
    answered[answer.value("document_number", 0u)] = answer;
    return answer;
  };
  document("/api/fiscalization", kFiscalization);
  document("/api/shift/open", R"({"id": "open-1", "cashier": 3, "password": 3131})");
  document("/api/cash/in", R"({"amount": "500.00"})");
  const Json first = document("/api/receipts", kReceipt);
  const Json second = document("/api/receipts", R"({"id": "sale-2", "type": "sale", "cashier": 3, "password": 3131,
      "items": [{"name": "Сыр", "price": "300", "section": 2, "quantity": "0.5"}], "payments": {"card": "150"}})");
  const Json back = document("/api/receipts", R"({"id": "return-1", "type": "sale-return",
      "items": [{"name": "Хлеб", "price": "45.50"}], "payments": {"cash": "45.50"}})");
  // Sent with post() because it makes no numbered document. It falls after document 6 and before
  // the withdrawal, and the sums at the end cover just those six.
  const Json x = post("/api/reports/x", "{}");
  EXPECT_EQ(x["receipts"], 3);
  // Takes out exactly what the report says is in the drawer, which ties document 7 to the report's
  // figure.
  document("/api/cash/out", R"({"amount": ")" + x["cash_in_drawer"].get<std::string>() + "\"}");
  const Json close = document("/api/shift/close", R"({"id": "close-1"})");
  // Copies document 4, the first receipt. The copy gets no number, so the archive still holds
  // eight documents.
  EXPECT_EQ(post("/api/copies/4", "{}").dump(), "{}");

  // frserve and then the register are stopped before the storage is read, so nothing is still
  // writing to it.
  server_->kill(SIGTERM);
  ASSERT_EQ(blank.process().terminate(), 0);
  const std::string archive = blank.directory() + "/sd/V0XD24TX", eeprom = blank.directory() + "/eeprom";
  const ProgramRun verify = runProgramCapturing(FRARCHIVE_PATH, {"verify", archive, "--eeprom", eeprom});
  EXPECT_EQ(verify.status, 0) << verify.output;
  EXPECT_EQ(verify.output, archive + ": sound, 8 documents\n");
  const ProgramRun exported = runProgramCapturing(FRARCHIVE_PATH, {"export", archive, "--eeprom", eeprom, "--json"});
  ASSERT_EQ(exported.status, 0) << exported.output;
  const Json documents = Json::parse(exported.output, nullptr, false)["documents"];
  // Fatal on a mismatch, because the checks below index documents up to position 7.
  ASSERT_EQ(documents.size(), 8u) << exported.output;

  // Each answer is the archive's document: its number, kind, fiscal sign,
  // time, shift and amounts.
  const char* const kinds[] = {"fiscalization", "shift open", "cash deposit", "receipt",
                               "receipt",       "receipt",    "cash withdrawal", "shift close"};
  for (size_t i = 0; i < documents.size(); ++i) {
    const Json& d = documents[i];
    // Positions count from 0 and document numbers from 1, so documents[3] belongs to the answer
    // numbered 4.
    const Json& answer = answered[static_cast<uint32_t>(i + 1)];
    SCOPED_TRACE(answer.dump());
    EXPECT_EQ(d["number"], i + 1);
    EXPECT_EQ(d["kind"], kinds[i]);
    EXPECT_EQ(d["sign_verified"], true);
    char sign[16];
    // The archive holds the sign as a number and the answer as ten digits of text, so 42 would
    // have to be answered as "0000000042".
    std::snprintf(sign, sizeof sign, "%010u", d["sign"].get<uint32_t>());
    EXPECT_EQ(answer["fiscal_sign"], sign);
    EXPECT_EQ(answer["time"], d["time"]);
    // The shift, and below it the total and receipt number, are compared where the answer has
    // them, as not every kind of document does.
    if (answer.contains("shift_number")) {
      EXPECT_EQ(answer["shift_number"], d["shift"]);
    }
    if (answer.contains("total")) {
      EXPECT_EQ(answer["total"], tagValue(d["tags"], 1020));
      EXPECT_EQ(answer["receipt_number"], tagValue(d["tags"], 1042));
    }
  }
  EXPECT_EQ(documents[1]["cashier"], 3);  // the shift opened by the request's own operator
  EXPECT_EQ(documents[4]["cashier"], 3);
  // Document 4 was made under 20, the cashier frserve was started with, although the requests
  // around it named cashier 3.
  EXPECT_EQ(documents[3]["cashier"], 20);
  EXPECT_EQ(tagValue(documents[6]["tags"], 1031), x["cash_in_drawer"]);

  // The close's counters are those the closing document stores.
  const Json stored = tagValue(documents[7]["tags"], 1194);
  const Json& counters = close["counters"];
  EXPECT_EQ(counters["shift_number"], tagValue(stored, 1038));
  EXPECT_EQ(counters["deposits"], tagValue(stored, 2001));
  EXPECT_EQ(counters["deposit_sum"], tagValue(stored, 2002));
  EXPECT_EQ(counters["withdrawals"], tagValue(stored, 2003));
  EXPECT_EQ(counters["withdrawal_sum"], tagValue(stored, 2004));
  EXPECT_EQ(counters["receipts"], tagValue(stored, 1118));
  EXPECT_EQ(counters["cash_in_drawer"], tagValue(stored, 1136));
  const std::pair<const char*, int> kindsOfReceipt[] = {
      {"sales", 1129}, {"sale_returns", 1130}, {"purchases", 1131}, {"purchase_returns", 1132}};
  for (const auto& [name, tag] : kindsOfReceipt) {
    SCOPED_TRACE(name);
    const Json part = tagValue(stored, tag);
    const Json& answeredPart = counters[name];
    // The count has no fallback, so it must be stored even for purchases, of which there were
    // none. An amount may be left out and then has to be answered as "0.00".
    EXPECT_EQ(answeredPart["receipts"], tagValue(part, 1118));
    EXPECT_EQ(answeredPart["total"], tagValue(part, 1201, "0.00"));
    EXPECT_EQ(answeredPart["cash"], tagValue(part, 1136, "0.00"));
    EXPECT_EQ(answeredPart["card"], tagValue(part, 1138, "0.00"));
    for (int t = 1; t <= 5; ++t) {
      // The tags run on with the tax number: tax_1 is 3110 and tax_5 is 3114.
      EXPECT_EQ(answeredPart["taxes"]["tax_" + std::to_string(t)], tagValue(part, 3109 + t, "0.00")) << t;
    }
  }

  // The X-report's counters are the sums of the archive's documents before
  // it: every receipt by its kind, its payments and tax amounts.
  struct Sums {
    int receipts = 0;
    int64_t total = 0, cash = 0, card = 0, taxes[5] = {};
  };
  // A kind looked up without any receipts gets a zeroed entry, so purchases are compared with 0
  // and "0.00" instead of being skipped.
  std::map<int, Sums> byOperation;  // the format's operation type
  int64_t deposits = 0, drawer = 0;
  // Documents 1 to 6 are those made before the X-report. The withdrawal and the close come later,
  // which is why the report must show no withdrawals.
  for (size_t i = 0; i < 6; ++i) {
    const Json& tags = documents[i]["tags"];
    if (documents[i]["kind"] == "cash deposit") {
      deposits += cents(tagValue(tags, 1031));
      drawer += cents(tagValue(tags, 1031));
    }
    if (documents[i]["kind"] != "receipt") continue;
    const int operation = tagValue(tags, 1054).get<int>();
    Sums& sums = byOperation[operation];
    ++sums.receipts;
    // A receipt has to store its total, so a missing one fails in cents(). Its cash and card parts
    // may be absent and count as zero.
    sums.total += cents(tagValue(tags, 1020));
    sums.cash += cents(tagValue(tags, 1031, "0.00"));
    sums.card += cents(tagValue(tags, 1081, "0.00"));
    // Each tax is a structure of its own, 3105 for the first to 3109 for the fifth, with the
    // amount inside. If the structure is missing, the inner lookup falls back to "0.00".
    for (int t = 1; t <= 5; ++t) sums.taxes[t - 1] += cents(tagValue(tagValue(tags, 3104 + t), 1102, "0.00"));
    // Sales (1) and purchase returns (4) bring cash in, sale returns (2) and purchases (3) take it
    // out. The return of 45.50 takes 4550 off the drawer, while sale-2, paid by card, leaves it as
    // it was.
    drawer += (operation == 1 || operation == 4 ? 1 : -1) * cents(tagValue(tags, 1031, "0.00"));
  }
  EXPECT_EQ(x["deposit_sum"], money(deposits));
  EXPECT_EQ(x["withdrawals"], 0);
  EXPECT_EQ(x["cash_in_drawer"], money(drawer));
  EXPECT_EQ(x["receipts"], 3);
  const std::pair<const char*, int> operations[] = {
      {"sales", 1}, {"sale_returns", 2}, {"purchases", 3}, {"purchase_returns", 4}};
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    const Sums& sums = byOperation[operation];
    EXPECT_EQ(x[name]["receipts"], sums.receipts);
    EXPECT_EQ(x[name]["total"], money(sums.total));
    EXPECT_EQ(x[name]["cash"], money(sums.cash));
    EXPECT_EQ(x[name]["card"], money(sums.card));
    for (int t = 1; t <= 5; ++t) EXPECT_EQ(x[name]["taxes"]["tax_" + std::to_string(t)], money(sums.taxes[t - 1]));
  }
  // The loop above would also pass if the report and the archive agreed on the wrong kinds, so the
  // split is pinned to what was sent: two sales and one return.
  EXPECT_EQ(byOperation[1].receipts, 2);
  EXPECT_EQ(byOperation[2].receipts, 1);
}

}  // namespace
