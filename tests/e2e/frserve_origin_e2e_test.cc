// frserve on a running fremu, sent what a web page of another site could
// make the shop's browser send: a "simple" text POST, a foreign Origin, a
// Sec-Fetch-Site of another site, a page on a name rebound to the loopback.
// Each is refused and the register makes nothing. An origin allowed with
// --allow-origin gets its preflight answered and its receipt made, with the
// token as ever.
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/frserve_fixture.h"

namespace {

// Given to --allow-origin and sent as the Origin header, then compared whole with
// Access-Control-Allow-Origin, so one spelling serves all three: scheme and host, with no slash at
// the end.
const char kPos[] = "https://pos.example.com";

// The helpers read server_, so serve() must have run before any of them is called. raw() hands
// back the bare httplib::Result so that tests can look at headers, and it is false when no reply
// came: check it before dereferencing.
class FrserveOriginTest : public FrserveTest {
 protected:
  // A request as a browser would send it: `type` is its Content-Type.
  httplib::Result raw(const std::string& method, const std::string& path, const std::string& body,
                      const std::string& type, const httplib::Headers& headers = {}) {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_read_timeout(60, 0);
    // OPTIONS and GET drop `body` and `type`; any method other than these two goes out as a POST.
    if (method == "OPTIONS") return client.Options(path.c_str(), headers);
    if (method == "GET") return client.Get(path.c_str(), headers);
    return client.Post(path.c_str(), headers, body, type.c_str());
  }

  // A refusal's status and its JSON error, readable only by `allowed`
  // (none: by no other origin).
  void expectRefused(const httplib::Result& result, int status, const std::string& error,
                     const std::string& allowed = "") {
    // A fatal failure here leaves only this helper, not the test that called it; the checks below
    // need a reply to look at.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, status);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(Json::parse(result->body, nullptr, false).value("error", ""), error) << result->body;
    // get_header_value gives "" for a header that is not there, so the default `allowed` checks
    // that no origin is granted the reading.
    EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), allowed);
  }

  std::string host() { return "127.0.0.1:" + std::to_string(server_->port()); }
  std::string paper() { return readFileText(register_.directory() + "/paper.txt"); }
};

// These messages are compared for equality, so a change of frserve's wording must be made here
// too.
const char kNotJson[] = "a request that changes anything must be sent with Content-Type: application/json";
const char kForeign[] =
    "a request from another site is refused: frserve takes requests from its own page, from programs and "
    "from the origins given with --allow-origin";
const char kForeignHost[] =
    "frserve without a token answers only requests sent to a loopback name (127.0.0.1, localhost, [::1])";

// openDay() makes documents 1 and 2, so a last document of 2 means that nothing was made, and the
// first accepted receipt must be number 3.
TEST_F(FrserveOriginTest, ARequestThatIsNotJsonMakesNoDocument) {
  serve();
  openDay();
  const std::string before = paper();
  for (const char* type : {"text/plain", "text/plain; charset=utf-8", "application/x-www-form-urlencoded",
                           "multipart/form-data; boundary=x"}) {
    // No Origin is sent here, so the 415 can come only from the content type.
    expectRefused(raw("POST", "/api/receipts", kReceipt, type), 415, kNotJson);
  }
  // What a page elsewhere sends with fetch(..., {mode: "no-cors"}).
  expectRefused(raw("POST", "/api/shift/close", "{}", "text/plain;charset=UTF-8",
                    {{"Origin", "https://evil.test"}, {"Sec-Fetch-Site", "cross-site"}}),
                403, kForeign);
  // The same path and body without the foreign headers gives 415, where the request above,
  // text/plain as well, gave 403: the origin is judged before the content type.
  expectRefused(raw("POST", "/api/shift/close", "{}", "text/plain"), 415, kNotJson);
  EXPECT_EQ(fullStatus()["last_document"], 2);
  EXPECT_EQ(paper(), before);

  // The very receipt refused above is now accepted, which pins the refusals on the type and not on
  // the body; a charset parameter after application/json does no harm.
  const httplib::Result made = raw("POST", "/api/receipts", kReceipt, "application/json; charset=utf-8");
  ASSERT_TRUE(made);
  ASSERT_EQ(made->status, 200) << made->body;
  expectLastDocument(Json::parse(made->body), 3);
}

TEST_F(FrserveOriginTest, AnotherSitesRequestIsRefusedAndProgramsPass) {
  serve();
  openDay();
  const std::string before = paper();
  const std::string own = "http://" + host();
  // The port is the real one and only the name is foreign. In the case that uses it, Host, Origin
  // and Sec-Fetch-Site all agree with each other, so the name in Host alone gives the page away.
  const std::string rebound = "evil.test:" + std::to_string(server_->port());
  // Each case is a label for the trace, the headers and the error expected. All are sent with a
  // JSON type, so the headers alone decide.
  const std::tuple<const char*, httplib::Headers, const char*> refused[] = {
      {"another site", {{"Origin", "https://evil.test"}, {"Sec-Fetch-Site", "cross-site"}}, kForeign},
      {"another port of the host", {{"Origin", "http://127.0.0.1:3000"}, {"Sec-Fetch-Site", "same-site"}},
       kForeign},
      {"a sandboxed frame", {{"Origin", "null"}}, kForeign},
      {"a site that sends no origin", {{"Sec-Fetch-Site", "cross-site"}}, kForeign},
      {"a page on a name rebound to the loopback",
       {{"Host", rebound}, {"Origin", "http://" + rebound}, {"Sec-Fetch-Site", "same-origin"}}, kForeignHost},
  };
  for (const auto& [what, headers, error] : refused) {
    SCOPED_TRACE(what);
    expectRefused(raw("POST", "/api/receipts", kReceipt, "application/json", headers), 403, error);
    // The preflight must fail as well, and without an Access-Control-Allow-Origin, or the browser
    // would go on to send the real request.
    expectRefused(raw("OPTIONS", "/api/receipts", "", "", headers), 403, error);
  }
  // Reading is refused too, not only requests that change something.
  expectRefused(raw("GET", "/api/status", "", "", {{"Origin", "https://evil.test"}}), 403, kForeign);
  EXPECT_EQ(fullStatus()["last_document"], 2);
  EXPECT_EQ(paper(), before);

  // frserve's own page, and a program that names no origin.
  const httplib::Result page = raw("POST", "/api/receipts", kReceipt, "application/json",
                                   {{"Origin", own}, {"Sec-Fetch-Site", "same-origin"}});
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200) << page->body;
  expectLastDocument(Json::parse(page->body), 3);
  // A page reading from its own origin needs no such grant, so none is given.
  EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));
  expectLastDocument(post("/api/cash/in", R"({"amount": "10.00"})"), 4);
}

TEST_F(FrserveOriginTest, AnAllowedOriginIsAnsweredItsPreflightAndMakesItsReceiptWithTheToken) {
  // The file ends in a newline that the Bearer header below lacks: the line end is not part of the
  // token.
  writeFileText(dir_.file("token"), "s3cret-token\n");
  serve({"--token-file", dir_.file("token"), "--allow-origin", kPos, "--allow-origin", "http://localhost:3000"});
  const httplib::Headers token = {{"Authorization", "Bearer s3cret-token"}};
  // post() has no parameter for headers, so documents 1 and 2 are made through send() with the
  // token.
  ASSERT_EQ(send("POST", "/api/fiscalization", kFiscalization, token).status, 200);
  ASSERT_EQ(send("POST", "/api/shift/open", "{}", token).status, 200);

  for (const std::string origin : {kPos, "http://localhost:3000"}) {
    SCOPED_TRACE(origin);
    // Carries no Authorization, since browsers send preflights without credentials; asking for the
    // token here would shut out the allowed origins.
    const httplib::Result preflight =
        raw("OPTIONS", "/api/receipts", "", "",
            {{"Origin", origin}, {"Sec-Fetch-Site", "cross-site"}, {"Access-Control-Request-Method", "POST"},
             {"Access-Control-Request-Headers", "authorization,content-type"}});
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Methods"), "GET, POST");
    EXPECT_EQ(preflight->get_header_value("Access-Control-Allow-Headers"), "Authorization, Content-Type");
    // The answer names the one origin that asked, so it differs between the two; Vary keeps a
    // cache from handing one origin's answer to the other.
    EXPECT_EQ(preflight->get_header_value("Vary"), "Origin");
    EXPECT_EQ(preflight->body, "");
  }

  // Without the token: 401, which the POS may read.
  const httplib::Headers fromPos = {{"Origin", kPos}, {"Sec-Fetch-Site", "cross-site"}};
  httplib::Result result = raw("POST", "/api/receipts", kReceipt, "application/json", fromPos);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 401);
  EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), kPos);
  EXPECT_EQ(send("GET", "/api/status", "", token).body["full"]["last_document"], 2);

  httplib::Headers withToken = fromPos;
  // Headers is a multimap, so this adds Authorization beside the two browser headers already
  // there.
  withToken.insert(token.begin(), token.end());
  result = raw("POST", "/api/receipts", kReceipt, "application/json", withToken);
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 200) << result->body;
  EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), kPos);
  EXPECT_EQ(result->get_header_value("Vary"), "Origin");
  const Json receipt = Json::parse(result->body);
  EXPECT_EQ(receipt["document_number"], 3);
  EXPECT_EQ(receipt["fiscal_sign"], lastPrintedSign());
  EXPECT_EQ(receipt["total"], "225.85");
  EXPECT_EQ(send("GET", "/api/status", "", token).body["full"]["last_document"], 3);

  // Still JSON only, and another site is still another site.
  expectRefused(raw("POST", "/api/shift/close", "{}", "text/plain", withToken), 415, kNotJson, kPos);
  // A good token does not make up for a foreign origin: the answer is 403, and no origin is
  // allowed to read it.
  httplib::Headers evil = {{"Origin", "https://evil.test"}, {"Sec-Fetch-Site", "cross-site"}};
  evil.insert(token.begin(), token.end());
  expectRefused(raw("POST", "/api/shift/close", "{}", "application/json", evil), 403, kForeign);
  EXPECT_EQ(send("GET", "/api/status", "", token).body["full"]["last_document"], 3);
}

// The bad values are an origin with a path, a name without a scheme, the wildcard, and the "null"
// that a sandboxed frame sends.
TEST_F(FrserveOriginTest, AnAllowedOriginMustBeAnOrigin) {
  for (const char* bad : {"https://pos.example.com/", "pos.example.com", "*", "null"}) {
    std::vector<std::string> args = standardArgs();
    args.insert(args.end(), {"--allow-origin", bad});
    FrserveProcess refused(args, {});
    // start() is false when the process ends before its "listening on" line, so a bad value stops
    // frserve at startup instead of being skipped.
    EXPECT_FALSE(refused.start()) << bad;
    // The whole of standard error is compared, so this must be its only line; for * it ends in:
    // not "*".
    EXPECT_EQ(refused.standardError(), std::string("frserve: --allow-origin takes an origin such as "
                                                   "https://pos.example.com, not \"") +
                                           bad + "\"\n");
  }
}

}  // namespace
