// Which browsers may drive frserve: a web page the shop's browser opens must
// not print a receipt or close a shift on a register that listens on the
// loopback without a token. Decided from a request's headers alone, before
// the token is checked and before anything reaches the register.
//
// The rule, in this order:
//   1. Without a token (loopbackHostsOnly), the Host a request was sent to
//      must be a loopback name: 127.N.N.N, localhost or [::1], with or
//      without a port. A page whose own name was made to resolve to the
//      loopback (DNS rebinding) names itself in Host and is refused.
//   2. A request with an Origin header must come from frserve's own origin
//      ("http://" and the Host it was sent to) or from one of the allowed
//      origins (exact match). A request without Origin whose Sec-Fetch-Site
//      is anything but "none" or "same-origin" (another site, or another
//      port of the same host, led the browser to it) is refused likewise.
//      Programs send neither header and pass. The page and its script
//      (GET / and /page.js, which hold nothing of the register) are exempt
//      from this step: a link elsewhere may lead to them.
//   3. OPTIONS answers as a preflight: 204, and for an allowed origin the
//      methods and headers it may use.
//   4. Any other method than GET, HEAD and OPTIONS must carry Content-Type
//      application/json (parameters such as "; charset=utf-8" are fine).
//      A browser sends that type to another origin only after a preflight,
//      which only the allowed origins pass.
// Refusals: kForeign (403) and kNotJson (415), each with its message.
#pragma once

#include <string>
#include <vector>

struct GuardPolicy {
  // Exact origins, as isOriginText() accepts them.
  std::vector<std::string> allowedOrigins;
  // True when frserve runs without a token.
  bool loopbackHostsOnly = false;
};

// What the rule reads of a request; an absent header is an empty string.
struct RequestFacts {
  std::string method, path;
  std::string host;
  bool hasOrigin = false;
  std::string origin;
  std::string fetchSite;
  std::string contentType;
};

enum class Verdict { kPass, kPreflight, kForeign, kNotJson };

struct Guarded {
  Verdict verdict = Verdict::kPass;
  // Not empty for an allowed origin: the answer carries
  // "Access-Control-Allow-Origin: <this>" and "Vary: Origin".
  std::string allowOrigin;
  // Why it was refused.
  std::string error;
};

Guarded guardRequest(const GuardPolicy& policy, const RequestFacts& request);

// The page and its script: served to every request, without a token.
bool isPublicPath(const std::string& method, const std::string& path);

// Whether a Content-Type header names application/json (any case, any
// parameters, blanks around).
bool isJsonType(const std::string& contentType);

// Whether a Host header names the loopback.
bool isLoopbackHost(const std::string& host);

// Whether `text` is an origin an allow-list may hold: "http://" or
// "https://", a lower-case host name, IPv4 or bracketed IPv6 address, an
// optional port, nothing after it ("https://pos.example.com",
// "http://localhost:3000").
bool isOriginText(const std::string& text);

// The headers of an answer to an allowed origin's preflight.
extern const char* const kPreflightMethods;  // "GET, POST"
extern const char* const kPreflightHeaders;  // "Authorization, Content-Type"
