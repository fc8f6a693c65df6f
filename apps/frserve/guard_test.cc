/*
 * Checks the guard by tables: the text predicates get header values with the expected answer, and
 * guardRequest gets whole requests with the expected verdict and allowed origin. The requests come
 * from small helpers that return a RequestFacts by value, and those that change one take it by
 * value too, so they nest: toHost(with(post(json), origin), host). expectCases runs a table
 * against one policy; the two policies differ in whether Host must be a loopback name and in
 * whether there is an allow-list.
 */
#include "apps/frserve/guard.h"

#include <gtest/gtest.h>

namespace {

const char kOwnHost[] = "127.0.0.1:8181";
const char kPos[] = "https://pos.example.com";

TEST(FrserveGuardTest, JsonIsTheOnlyTypeOfARequestThatChangesAnything) {
  // The last three rows catch a loose comparison: a prefix match would take "application/jsonp",
  // and a search through the whole header would take the parameter a=application/json.
  const std::pair<const char*, bool> cases[] = {
      {"application/json", true},
      {"application/json; charset=utf-8", true},
      {"Application/JSON;charset=UTF-8", true},
      {"  application/json  ", true},
      {"application/json ; charset=utf-8", true},
      {"", false},
      {"text/plain", false},
      {"text/plain; charset=utf-8", false},
      {"application/x-www-form-urlencoded", false},
      {"multipart/form-data; boundary=x", false},
      {"application/jsonp", false},
      {"application/json-patch+json", false},
      {"text/plain; a=application/json", false},
  };
  // The streamed text names the failing row, since a failed EXPECT lets the loop go on.
  for (const auto& [type, json] : cases) EXPECT_EQ(isJsonType(type), json) << type;
}

TEST(FrserveGuardTest, OnlyLoopbackNamesAreLoopbackHosts) {
  // Names that merely begin with 127 or localhost are refused, since such a domain can belong to
  // anyone. The port 81810 has an acceptable length but is above 65535.
  const std::pair<const char*, bool> cases[] = {
      {"127.0.0.1:8181", true}, {"127.0.0.1", true},        {"127.8.9.10:80", true}, {"localhost:8181", true},
      {"LOCALHOST", true},      {"[::1]:8181", true},       {"[::1]", true},         {"127.0.0.1.evil.test", false},
      {"127.evil.test", false}, {"evil.test:8181", false},  {"10.0.0.7:8181", false}, {"localhost.evil.test", false},
      {"127.0.0.256", false},   {"127.0.0.1:x", false},     {"[::1]x", false},       {"[::2]:8181", false},
      {"0.0.0.0:8181", false},  {"127.0.0.1:81810", false},
  };
  for (const auto& [host, loopback] : cases) EXPECT_EQ(isLoopbackHost(host), loopback) << host;
}

TEST(FrserveGuardTest, AnAllowedOriginIsASchemeAHostAndAPortOnly) {
  // The refused rows are mostly near misses: a trailing slash, a path, a missing scheme, upper
  // case, a colon without a port, an empty label. "null" is what browsers send for an opaque
  // origin, such as a sandboxed frame, so it must not get into an allow-list.
  const std::pair<const char*, bool> cases[] = {
      {"https://pos.example.com", true}, {"http://localhost:3000", true},    {"http://192.168.1.20:8080", true},
      {"http://[::1]:3000", true},       {"https://a-b.c1.example", true},   {"https://pos.example.com/", false},
      {"https://pos.example.com/app", false}, {"pos.example.com", false},    {"ftp://pos.example.com", false},
      {"https://POS.example.com", false}, {"*", false},                      {"null", false},
      {"", false},                       {"https://", false},                {"https://pos.example.com:", false},
      {"https://-pos.example.com", false}, {"https://pos..example.com", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(isOriginText(text), ok) << text;
}

// One row of a guardRequest table. `what` is printed when the row fails, and an empty allowOrigin
// means that no origin may be granted.
struct Case {
  const char* what;
  RequestFacts request;
  Verdict verdict;
  std::string allowOrigin;
};

// A request as a program sends it, with neither Origin nor Sec-Fetch-Site; with() adds them to
// make it a browser's.
RequestFacts post(const std::string& contentType) {
  RequestFacts r;
  r.method = "POST";
  r.path = "/api/receipts";
  r.host = kOwnHost;
  r.contentType = contentType;
  return r;
}

// A null origin leaves the header absent, while an empty string makes it present and empty, which
// guardRequest refuses. That is why hasOrigin is set apart from the text.
RequestFacts with(RequestFacts r, const char* origin, const char* fetchSite = "") {
  if (origin != nullptr) {
    r.hasOrigin = true;
    r.origin = origin;
  }
  r.fetchSite = fetchSite;
  return r;
}

// contentType stays empty, so this suits GET, HEAD and OPTIONS; another method would end as
// kNotJson.
RequestFacts request(const char* method, const char* path) {
  RequestFacts r;
  r.method = method;
  r.path = path;
  r.host = kOwnHost;
  return r;
}

// Changes Host alone. An Origin already set keeps its text, so a row for the own page must name
// the same host in both.
RequestFacts toHost(RequestFacts r, const char* host) {
  r.host = host;
  return r;
}

void expectCases(const GuardPolicy& policy, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Guarded g = guardRequest(policy, c.request);
    EXPECT_EQ(g.verdict, c.verdict) << c.what;
    EXPECT_EQ(g.allowOrigin, c.allowOrigin) << c.what;
    // A refusal must carry a message, and a pass or a preflight must not.
    EXPECT_EQ(g.error.empty(), c.verdict == Verdict::kPass || c.verdict == Verdict::kPreflight) << c.what;
  }
}

TEST(FrserveGuardTest, OtherSitesAreRefusedAndProgramsAndTheOwnPagePass) {
  GuardPolicy policy;
  policy.loopbackHostsOnly = true;
  // The second origin is a loopback name on another port than kOwnHost, so it passes by the list
  // and not as the own origin.
  policy.allowedOrigins = {kPos, "http://localhost:3000"};
  const std::string json = "application/json";
  expectCases(policy, {
      {"a program", post(json), Verdict::kPass, ""},
      {"a program's text", post("text/plain"), Verdict::kNotJson, ""},
      {"a program without a type", post(""), Verdict::kNotJson, ""},
      {"an HTTP/1.0 program names no host", toHost(post(json), ""), Verdict::kPass, ""},
      {"the own page", with(post(json), "http://127.0.0.1:8181", "same-origin"), Verdict::kPass, ""},
      {"the own page by its other name", toHost(with(post(json), "http://localhost:8181"), "localhost:8181"),
       Verdict::kPass, ""},
      {"the own page's text", with(post("text/plain"), "http://127.0.0.1:8181", "same-origin"),
       Verdict::kNotJson, ""},
      {"another site", with(post(json), "https://evil.test", "cross-site"), Verdict::kForeign, ""},
      {"another site's simple request", with(post("text/plain"), "https://evil.test", "cross-site"),
       Verdict::kForeign, ""},
      {"another port of the host", with(post(json), "http://127.0.0.1:3000", "same-site"), Verdict::kForeign, ""},
      {"the other scheme", with(post(json), "https://127.0.0.1:8181"), Verdict::kForeign, ""},
      {"a sandboxed frame", with(post(json), "null", "cross-site"), Verdict::kForeign, ""},
      {"an empty origin", with(post(json), ""), Verdict::kForeign, ""},
      {"an allowed origin", with(post(json), kPos, "cross-site"), Verdict::kPass, kPos},
      {"another allowed origin", with(post(json), "http://localhost:3000", "same-site"), Verdict::kPass,
       "http://localhost:3000"},
      {"an allowed origin's text", with(post("text/plain"), kPos, "cross-site"), Verdict::kNotJson, kPos},
      {"an allowed origin, but not exactly", with(post(json), "https://pos.example.com:443"), Verdict::kForeign, ""},
      {"a subdomain of an allowed one", with(post(json), "https://a.pos.example.com"), Verdict::kForeign, ""},
      {"no origin, another site", with(post(json), nullptr, "cross-site"), Verdict::kForeign, ""},
      {"no origin, another port", with(post(json), nullptr, "same-site"), Verdict::kForeign, ""},
      {"no origin, typed in", with(post(json), nullptr, "none"), Verdict::kPass, ""},
      {"no origin, the own page", with(post(json), nullptr, "same-origin"), Verdict::kPass, ""},
      {"no origin, an unknown site", with(post(json), nullptr, "elsewhere"), Verdict::kForeign, ""},
      {"a status from the own page", with(request("GET", "/api/status"), nullptr, "same-origin"), Verdict::kPass,
       ""},
      {"a status for another site", with(request("GET", "/api/status"), "https://evil.test", "cross-site"),
       Verdict::kForeign, ""},
      {"a status for an image elsewhere", with(request("GET", "/api/status"), nullptr, "cross-site"),
       Verdict::kForeign, ""},
      {"a status for an allowed origin", with(request("GET", "/api/status"), kPos, "cross-site"), Verdict::kPass,
       kPos},
      {"the paper in a frame elsewhere", with(request("GET", "/paper"), nullptr, "cross-site"), Verdict::kForeign,
       ""},
      {"the page from a link elsewhere", with(request("GET", "/"), nullptr, "cross-site"), Verdict::kPass, ""},
      {"the script from elsewhere", with(request("GET", "/page.js"), "https://evil.test", "cross-site"),
       Verdict::kPass, ""},
      {"a GET has no body to type", request("GET", "/api/status"), Verdict::kPass, ""},
      {"a preflight of an allowed origin", with(request("OPTIONS", "/api/receipts"), kPos, "cross-site"),
       Verdict::kPreflight, kPos},
      {"a preflight of another site", with(request("OPTIONS", "/api/receipts"), "https://evil.test", "cross-site"),
       Verdict::kForeign, ""},
      {"OPTIONS from a program", request("OPTIONS", "/api/receipts"), Verdict::kPreflight, ""},
      {"a page on a rebound name", toHost(with(post(json), "http://evil.test:8181", "same-origin"),
                                          "evil.test:8181"),
       Verdict::kForeign, ""},
      {"the page on a rebound name", toHost(request("GET", "/"), "evil.test:8181"), Verdict::kForeign, ""},
      {"a rebound name's preflight", toHost(with(request("OPTIONS", "/api/receipts"), kPos), "evil.test:8181"),
       Verdict::kForeign, ""},
  });
}

TEST(FrserveGuardTest, WithATokenAnyHostIsOwnButOtherSitesAreStillRefused) {
  GuardPolicy policy;
  // With the Host step off, pos-box.local passes as a host, while Origin is still compared with
  // that Host.
  policy.loopbackHostsOnly = false;
  const std::string json = "application/json";
  // allowedOrigins is empty here, so kPos, which passes under the other policy, is refused like
  // any other site.
  expectCases(policy, {
      {"a program on the shop's network", toHost(post(json), "pos-box.local:8181"), Verdict::kPass, ""},
      {"the own page on its network name",
       toHost(with(post(json), "http://pos-box.local:8181", "same-origin"), "pos-box.local:8181"), Verdict::kPass,
       ""},
      {"another site", toHost(with(post(json), "https://evil.test", "cross-site"), "pos-box.local:8181"),
       Verdict::kForeign, ""},
      {"no allow-list: the POS's origin is another site", with(post(json), kPos, "cross-site"), Verdict::kForeign,
       ""},
      {"text from a program", toHost(post("text/plain"), "pos-box.local:8181"), Verdict::kNotJson, ""},
  });
}

}  // namespace
