// frserve's page in headless Chromium against frserve on a running fremu:
// the page is loaded with ?press=NAME, which presses that button once, and
// the DOM Chromium leaves (its timers run on virtual time) must show the
// answer, the status as it is after it and, with --paper, the printed
// document; the register's own state must have changed to match. With a
// token the page shows nothing of the register and sends nothing until it
// is given, and another site cannot make it press. Skipped without
// Chromium.
#include <gtest/gtest.h>
#include <signal.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "base/result_codes.h"
#include "client/requests.h"
#include "tests/e2e/frserve_fixture.h"
#include "tests/support/chromium.h"

namespace {

// What the DOM's serialization makes of text.
std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The text as a query value carries it.
std::string percentEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

std::string unescaped(std::string text) {
  for (const auto& [entity, c] : {std::pair<const char*, const char*>{"&lt;", "<"}, {"&gt;", ">"},
                                  {"&quot;", "\""}, {"&nbsp;", " "}, {"&amp;", "&"}}) {
    for (size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
      text.replace(at, std::string(entity).size(), c);
    }
  }
  return text;
}

// The text between `from` (after it) and the first `to` after that; empty
// when either is missing.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t start = text.find(from);
  if (start == std::string::npos) return "";
  const size_t end = text.find(to, start + from.size());
  return end == std::string::npos ? "" : text.substr(start + from.size(), end - start - from.size());
}

class FrservePageTest : public FrserveTest {
 protected:
  void SetUp() override {
    chromium_ = findChromium();
    if (chromium_.empty()) {
      GTEST_SKIP() << "chromium is not on PATH and FR_CHROMIUM is not set: install Debian's chromium";
    }
    FrserveTest::SetUp();
  }

  // The page at this address (path, query and fragment; or `url` whole) as
  // Chromium leaves it after a generous span of virtual time, on a fresh
  // profile.
  std::string pageAfter(const std::string& address, const std::string& url = "") {
    const std::string run = std::to_string(++runs_);
    const std::string dom = dir_.file("dom-" + run + ".html"), log = dir_.file("chromium-" + run + ".log");
    const int status = runChromium(chromium_, dir_.file("chromium-profile-" + run),
                                   {"--virtual-time-budget=60000", "--dump-dom",
                                    url.empty() ? "http://127.0.0.1:" + std::to_string(server_->port()) + address
                                                : url},
                                   dom, log);
    EXPECT_EQ(status, 0) << readFileText(log);
    return readFileText(dom);
  }

  // The answer the page shows for a press of `action` (its list item), and
  // the JSON it shows in it.
  static std::string answerItem(const std::string& dom, const std::string& action) {
    return between(dom, "<li data-action=\"" + action + "\"", "</li>");
  }
  static Json answerJson(const std::string& item) {
    return Json::parse(unescaped(between(item, "<pre>", "</pre>")), nullptr, false);
  }
  // What the status table shows for a field, e.g. "short.shift_open".
  static std::string statusCell(const std::string& dom, const std::string& field) {
    return between(between(dom, "<tr data-field=\"" + field + "\">", "</tr>"), "<td>", "</td>");
  }

  // One register's panel on the page.
  static std::string panel(const std::string& dom, const std::string& name) {
    return between(dom, "<section class=\"register\" data-register=\"" + name + "\">", "</section>");
  }

  std::string chromium_;
  int runs_ = 0;
};

TEST_F(FrservePageTest, APressShowsTheAnswerTheNewStatusAndThePaper) {
  serve({"--paper", register_.directory() + "/paper.html"});
  expectLastDocument(post("/api/fiscalization", kFiscalization), 1);

  const std::string dom = pageAfter("/?press=shift-open");
  EXPECT_NE(dom.find("<body data-pressed=\"done\">"), std::string::npos) << dom;
  const std::string item = answerItem(dom, "shift-open");
  ASSERT_NE(item, "") << dom;
  EXPECT_EQ(item.rfind(" data-status=\"200\"", 0), 0u) << item;
  EXPECT_NE(item.find("Open shift (id page-"), std::string::npos) << item;  // sent with a fresh id
  const Json answer = answerJson(item);
  ASSERT_FALSE(answer.is_discarded()) << item;
  expectLastDocument(answer, 2);
  EXPECT_EQ(answer["shift_number"], 1);
  EXPECT_EQ(ok("GET", "/api/status")["short"]["shift_open"], true);

  // The status as it was after the press, and the paper with the opening.
  EXPECT_EQ(statusCell(dom, "short.shift_open"), "yes");
  EXPECT_EQ(statusCell(dom, "full.last_document"), "2");
  EXPECT_EQ(statusCell(dom, "full.factory_number"), "0123456789");
  const std::string paper = unescaped(between(dom, "<iframe id=\"paper\"", "></iframe>"));
  EXPECT_NE(paper.find("sandbox=\"allow-same-origin\""), std::string::npos) << paper;
  EXPECT_NE(paper.find("ФП " + answer["fiscal_sign"].get<std::string>()), std::string::npos) << paper;
  EXPECT_NE(paper.find("Открытие смены"), std::string::npos) << paper;
}

TEST_F(FrservePageTest, EachButtonDoesWhatItSays) {
  serve();
  openDay();
  struct Case {
    const char* cashOut;  // taken out through the API before the press, or null
    const char* press;
    int status;
    Json answer;  // the members the answer must have
    uint32_t lastDocument;
    bool shiftOpen;
  };
  auto refusal = [](int code, const std::string& reason = "") {
    return Json{{"code", code}, {"name", result::name(code)}, {"message", result::meaning(code) + reason},
                {"step", "begin"}};
  };
  const Case cases[] = {
      {nullptr, "x-report", 200, Json::object(), 2, true},
      {nullptr, "test-receipt", 200,
       {{"document_number", 3}, {"receipt_number", 1}, {"total", "1.00"}, {"change", "0.00"}}, 3, true},
      {nullptr, "shift-open", 409, refusal(result::kShiftIsOpen), 3, true},
      {nullptr, "shift-close", 409,
       refusal(result::kCashInDrawer, std::string(": the drawer holds 1.00, which a withdrawal must take out first")),
       3, true},
      {"1.00", "shift-close", 200, {{"document_number", 5}, {"shift_number", 1}}, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    if (c.cashOut) post("/api/cash/out", std::string(R"({"amount": ")") + c.cashOut + "\"}");
    const std::string dom = pageAfter(std::string("/?press=") + c.press);
    EXPECT_EQ(dom.find("paper-panel"), std::string::npos);  // started without --paper
    const std::string item = answerItem(dom, c.press);
    ASSERT_NE(item, "") << dom;
    EXPECT_EQ(item.rfind(" data-status=\"" + std::to_string(c.status) + "\"", 0), 0u) << item;
    const Json answer = answerJson(item);
    ASSERT_TRUE(answer.is_object()) << item;
    for (const auto& [name, value] : c.answer.items()) EXPECT_EQ(answer[name], value) << name << ": " << item;
    if (answer.contains("document_number")) expectLastDocument(answer, c.lastDocument);
    if (c.status == 409) {
      // The refusal also as a line of its own: code, name and message.
      const std::string line = "refused: " + c.answer["code"].dump() + " " + c.answer["name"].get<std::string>() +
                               ": " + c.answer["message"].get<std::string>();
      EXPECT_NE(item.find("<div class=\"refusal\">" + escaped(line) + "</div>"), std::string::npos) << item;
    }
    const Json status = ok("GET", "/api/status");
    EXPECT_EQ(status["full"]["last_document"], c.lastDocument);
    EXPECT_EQ(status["short"]["shift_open"], c.shiftOpen);
    EXPECT_EQ(statusCell(dom, "short.shift_open"), c.shiftOpen ? "yes" : "no");
  }
}

TEST_F(FrservePageTest, AnotherSitesPageCannotPress) {
  serve({"--paper", register_.directory() + "/paper.html"});
  openDay();
  const std::string paper = readFileText(register_.directory() + "/paper.txt");

  // Another site's page that asks for a press: in a frame, which its
  // loading waits for (the refusal does not depend on how it is asked).
  const std::string address = "http://127.0.0.1:" + std::to_string(server_->port()) + "/?press=test-receipt";
  writeFileText(dir_.file("elsewhere.html"),
                "<!DOCTYPE html><html><body><iframe src=\"" + address + "\"></iframe></body></html>\n");
  const std::string dom = pageAfter("", "file://" + dir_.file("elsewhere.html"));
  EXPECT_NE(dom.find("<iframe src="), std::string::npos) << dom;
  EXPECT_NE(server_->standardError().find("GET / 403\n"), std::string::npos) << server_->standardError();
  EXPECT_EQ(fullStatus()["last_document"], 2);
  EXPECT_EQ(readFileText(register_.directory() + "/paper.txt"), paper);

  // What the browser says of where the request came from decides.
  httplib::Client client("127.0.0.1", server_->port());
  const std::pair<const char*, int> cases[] = {{"cross-site", 403}, {"same-site", 403}, {"none", 200},
                                               {"same-origin", 200}};
  for (const auto& [site, status] : cases) {
    const auto reply = client.Get("/?press=test-receipt", httplib::Headers{{"Sec-Fetch-Site", site}});
    ASSERT_TRUE(reply) << site;
    EXPECT_EQ(reply->status, status) << site;
    const auto plain = client.Get("/", httplib::Headers{{"Sec-Fetch-Site", site}});
    ASSERT_TRUE(plain) << site;
    EXPECT_EQ(plain->status, 200) << site;  // the page itself is anyone's
  }
  EXPECT_EQ(fullStatus()["last_document"], 2);
}

TEST_F(FrservePageTest, WithATokenThePageShowsAndSendsNothingUntilItIsGiven) {
  std::vector<std::string> args = standardArgs();
  args[3] = "0.0.0.0:0";
  writeFileText(dir_.file("token"), "s3cret-token\n");
  args.insert(args.end(), {"--token-file", dir_.file("token"), "--paper", register_.directory() + "/paper.html"});
  server_ = std::make_unique<FrserveProcess>(args, std::vector<std::string>{});
  ASSERT_TRUE(server_->start()) << server_->standardError();
  const httplib::Headers good = {{"Authorization", "Bearer s3cret-token"}};
  ASSERT_EQ(send("POST", "/api/fiscalization", kFiscalization, good).status, 200);

  // The page and its script come without the token; the paper does not.
  httplib::Client client("127.0.0.1", server_->port());
  for (const char* path : {"/", "/page.js"}) {
    const auto reply = client.Get(path);
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->status, 200) << path;
    EXPECT_EQ(reply->body.find("s3cret"), std::string::npos);
  }
  auto paper = client.Get("/paper");
  ASSERT_TRUE(paper);
  EXPECT_EQ(paper->status, 401);
  paper = client.Get("/paper", good);
  ASSERT_TRUE(paper);
  EXPECT_EQ(paper->status, 200);

  std::string dom = pageAfter("/?press=shift-open");
  EXPECT_NE(dom.find("<form id=\"token-form\">"), std::string::npos) << dom;  // shown, asking for it
  EXPECT_EQ(dom.find("data-register"), std::string::npos) << dom;  // not even the registers' names
  EXPECT_EQ(dom.find("data-field"), std::string::npos) << dom;
  EXPECT_EQ(dom.find("<li data-action"), std::string::npos) << dom;
  EXPECT_EQ(dom.find("srcdoc"), std::string::npos) << dom;
  HttpReply status = send("GET", "/api/status", "", good);
  EXPECT_EQ(status.body["short"]["shift_open"], false);
  EXPECT_EQ(status.body["full"]["last_document"], 1);

  dom = pageAfter("/?press=shift-open#token=s3cret-token");
  EXPECT_NE(dom.find("<form id=\"token-form\" hidden=\"\">"), std::string::npos) << dom;
  EXPECT_EQ(dom.find("s3cret"), std::string::npos);
  const std::string item = answerItem(dom, "shift-open");
  EXPECT_EQ(item.rfind(" data-status=\"200\"", 0), 0u) << dom;
  EXPECT_EQ(answerJson(item)["document_number"], 2) << item;
  EXPECT_EQ(statusCell(dom, "full.last_document"), "2");
  EXPECT_NE(dom.find("srcdoc"), std::string::npos);
  status = send("GET", "/api/status", "", good);
  EXPECT_EQ(status.body["short"]["shift_open"], true);
  EXPECT_EQ(status.body["full"]["last_document"], 2);
}

TEST_F(FrservePageTest, EveryRegisterHasItsPanelAndAPressActsOnThatRegisterAlone) {
  RunningRegister till2(dir_.file("till2"));
  startSecondRegister(till2);
  if (HasFatalFailure()) return;
  const std::vector<std::string> two = {"--register", "till2=" + till2.process().hostPath()};
  serve(two);
  openDay();
  EXPECT_EQ(post("/api/registers/till2/fiscalization", kFiscalization)["document_number"], 1);
  EXPECT_EQ(post("/api/registers/till2/shift/open", "{}")["document_number"], 2);
  Json till2Status = ok("GET", "/api/registers/till2/status");

  // A test receipt pressed on till2's panel: made there, nothing on the
  // other register; each panel shows its own register.
  std::string dom = pageAfter("/?press=test-receipt&register=till2");
  EXPECT_NE(dom.find("<body data-pressed=\"done\">"), std::string::npos) << dom;
  std::string ours = panel(dom, "till2"), other = panel(dom, "default");
  ASSERT_NE(ours, "") << dom;
  ASSERT_NE(other, "") << dom;
  EXPECT_EQ(other.find("<li data-action"), std::string::npos) << other;
  std::string item = answerItem(ours, "test-receipt");
  EXPECT_EQ(item.rfind(" data-status=\"200\"", 0), 0u) << ours;
  EXPECT_EQ(answerJson(item)["document_number"], 3) << item;
  EXPECT_EQ(statusCell(ours, "full.factory_number"), "5555555555");
  EXPECT_EQ(statusCell(ours, "full.last_document"), "3");
  EXPECT_EQ(statusCell(ours, "line_up"), "up");
  EXPECT_EQ(statusCell(other, "full.factory_number"), "0123456789");
  EXPECT_EQ(statusCell(other, "full.last_document"), "2");
  EXPECT_EQ(ok("GET", "/api/registers/till2/status")["full"]["last_document"], 3);
  EXPECT_EQ(fullStatus()["last_document"], 2);
  EXPECT_NE(server_->standardError().find("POST /api/registers/till2/receipts 200\n"), std::string::npos);

  // A receipt in progress on each (begun while frserve was stopped, the
  // lines being one program's at a time): the cancel pressed on till2's
  // panel cancels till2's alone.
  server_->kill(SIGTERM);
  const Built begin = beginReceiptRequest({20, 30}, ReceiptType::kSale);
  ASSERT_EQ(register_.ask(begin.request.command, begin.request.data), 0);
  ASSERT_EQ(till2.ask(begin.request.command, begin.request.data), 0);
  till2.releaseLine();
  serve(two);
  ASSERT_EQ(ok("GET", "/api/registers/till2/document")["document"], "receipt");
  dom = pageAfter("/?press=cancel&register=till2");
  item = answerItem(panel(dom, "till2"), "cancel");
  EXPECT_EQ(item.rfind(" data-status=\"200\"", 0), 0u) << dom;
  EXPECT_EQ(answerJson(item).dump(), "{}") << item;
  EXPECT_EQ(answerItem(panel(dom, "default"), "cancel"), "");
  EXPECT_EQ(ok("GET", "/api/registers/till2/document")["document"], "none");
  EXPECT_EQ(ok("GET", "/api/document")["document"], "receipt");
  EXPECT_EQ(post("/api/document/cancel").dump(), "{}");

  // The panel's text printed on till2's paper only, as it was typed.
  const std::string text = "<b>Спасибо & до свидания</b>";
  const std::string otherPaper = readFileText(register_.directory() + "/paper.txt");
  dom = pageAfter("/?press=print-text&register=till2&text=" + percentEncoded(text));
  item = answerItem(panel(dom, "till2"), "print-text");
  EXPECT_EQ(item.rfind(" data-status=\"200\"", 0), 0u) << dom;
  EXPECT_NE(readFileText(till2.directory() + "/paper.txt").find(text), std::string::npos);
  EXPECT_EQ(readFileText(register_.directory() + "/paper.txt"), otherPaper);

  // A press on a register the service does not have presses nothing.
  till2Status = ok("GET", "/api/registers/till2/status");
  dom = pageAfter("/?press=test-receipt&register=till3");
  EXPECT_NE(dom.find("<body data-pressed=\"unknown\">"), std::string::npos) << dom;
  EXPECT_NE(dom.find("no register \"till3\" to press on"), std::string::npos) << dom;
  EXPECT_EQ(dom.find("<li data-action"), std::string::npos) << dom;
  EXPECT_EQ(ok("GET", "/api/registers/till2/status")["full"]["last_document"],
            till2Status["full"]["last_document"]);
  EXPECT_EQ(fullStatus()["last_document"], 2);
}

}  // namespace
