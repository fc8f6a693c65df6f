/*
 * Turns a policy and a few request headers into a verdict, without I/O or state kept between
 * calls. guardRequest works in order: host name, then origin or fetch site, then method and
 * content type, and it returns at once when the host or the site is refused. The header text is
 * parsed by small predicates that answer false for malformed input, so a Host or type that does
 * not parse counts as one that does not match.
 */
#include "apps/frserve/guard.h"

#include <algorithm>
#include <cctype>
#include <regex>

const char* const kPreflightMethods = "GET, POST";
const char* const kPreflightHeaders = "Authorization, Content-Type";

namespace {

const char kForeignHost[] =
    "frserve without a token answers only requests sent to a loopback name (127.0.0.1, localhost, [::1])";
const char kForeignSite[] =
    "a request from another site is refused: frserve takes requests from its own page, from programs "
    "and from the origins given with --allow-origin";
const char kNotJson[] = "a request that changes anything must be sent with Content-Type: application/json";

std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The length test comes first so that std::stoi gets at most three digits; "256" passes the digit
// test and fails the range.
bool isDecimalOctet(const std::string& text) {
  if (text.empty() || text.size() > 3) return false;
  if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
  return std::stoi(text) <= 255;
}

// Splitting starts with one empty part, so "127..0.1" yields an empty octet, which isDecimalOctet
// refuses, and "127.0.0.1.evil.test" yields six parts instead of four.
bool isLoopbackIpv4(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char c : name) {
    if (c == '.') {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts.size() == 4 && parts[0] == "127" &&
         std::all_of(parts.begin(), parts.end(), isDecimalOctet);
}

bool isPort(const std::string& text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }) &&
         std::stoi(text) <= 65535;
}

}  // namespace

bool isPublicPath(const std::string& method, const std::string& path) {
  return method == "GET" && (path == "/" || path == "/page.js");
}

bool isJsonType(const std::string& contentType) {
  return lowered(trimmed(contentType.substr(0, contentType.find(';')))) == "application/json";
}

bool isLoopbackHost(const std::string& host) {
  const std::string name = lowered(host);
  std::string address, port;
  if (!name.empty() && name.front() == '[') {
    const size_t close = name.find(']');
    if (close == std::string::npos) return false;
    address = name.substr(0, close + 1);
    if (close + 1 < name.size()) {
      if (name[close + 1] != ':') return false;
      // For "[::1]:" this starts exactly at the end of the string, which substr allows, and the
      // empty port is then refused.
      port = name.substr(close + 2);
      if (!isPort(port)) return false;
    }
    return address == "[::1]";
  }
  const size_t colon = name.find(':');
  address = name.substr(0, colon);
  if (colon != std::string::npos && !isPort(name.substr(colon + 1))) return false;
  return address == "localhost" || isLoopbackIpv4(address);
}

bool isOriginText(const std::string& text) {
  // Built once, on the first call. regex_match must consume the whole text, so a trailing slash or
  // a path fails; upper case fails too, as guardRequest compares origins byte for byte.
  static const std::regex origin(
      R"(https?://([a-z0-9]([a-z0-9-]*[a-z0-9])?(\.[a-z0-9]([a-z0-9-]*[a-z0-9])?)*|\[[0-9a-f:.]+\])(:[0-9]{1,5})?)");
  return std::regex_match(text, origin);
}

Guarded guardRequest(const GuardPolicy& policy, const RequestFacts& request) {
  Guarded out;
  // A request without Host (HTTP/1.0) comes from a program: a browser
  // always names the host.
  if (policy.loopbackHostsOnly && !request.host.empty() && !isLoopbackHost(request.host)) {
    out.verdict = Verdict::kForeign;
    out.error = kForeignHost;
    return out;
  }
  if (!isPublicPath(request.method, request.path)) {
    const auto& allowed = policy.allowedOrigins;
    if (request.hasOrigin) {
      // Without a Host there is no own origin, so a request that has Origin but no Host needs the
      // allow-list.
      const bool own = !request.host.empty() && request.origin == "http://" + request.host;
      if (std::find(allowed.begin(), allowed.end(), request.origin) != allowed.end()) {
        out.allowOrigin = request.origin;
      } else if (!own) {
        out.verdict = Verdict::kForeign;
        out.error = kForeignSite;
        return out;
      }
    } else if (!request.fetchSite.empty() && request.fetchSite != "none" && request.fetchSite != "same-origin") {
      out.verdict = Verdict::kForeign;
      out.error = kForeignSite;
      return out;
    }
  }
  // This stands after the origin step, so a preflight from another site has already been refused.
  if (request.method == "OPTIONS") {
    out.verdict = Verdict::kPreflight;
  } else if (request.method != "GET" && request.method != "HEAD" && !isJsonType(request.contentType)) {
    // allowOrigin keeps its value here, so a page of an allowed origin can still read the refusal.
    out.verdict = Verdict::kNotJson;
    out.error = kNotJson;
  }
  return out;
}
