// frserve: the register as a local HTTP/JSON service for web and mobile
// point-of-sale programs.
//
//   frserve --port PATH [--listen ADDR:PORT] [--token-file FILE]
//           [--journal FILE] [--cashier N] [--password-file FILE]
//           [--timeout MS] [--paper FILE] [--allow-origin ORIGIN]...
//           [--max-connections N] [--head-timeout MS] [--max-waiting N]
//
// Listens on 127.0.0.1:8181 unless told otherwise; any other address needs
// --token-file, and then every request must carry "Authorization: Bearer
// TOKEN". Port 0 takes a free port. The cashier's password comes from the
// file or FRSERVE_PASSWORD, never from the command line, and is never
// logged. Web pages of other sites are refused, and a request that changes
// anything must be JSON (apps/frserve/guard.h); --allow-origin lets a
// browser POS on another origin in, with the token as ever when one is set.
// Requests are read on many connections at once, each head within its
// deadline (apps/frserve/http_front.h), and carried out on the register one
// at a time in arrival order (apps/frserve/register_queue.h,
// apps/frserve/service.h). Each request is logged on standard error as its
// method, path and HTTP status, nothing more. A port another program
// listens on is refused (exit 2).
//
// GET / is frserve's own page (apps/frserve/page.h), served with its script
// without a token: they hold nothing of the register. With --paper FILE
// (an emulated board's DIR/paper.html) GET /paper serves that file and the
// page shows it.
#include <httplib.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "apps/frserve/guard.h"
#include "apps/frserve/http_front.h"
#include "apps/frserve/openapi.h"
#include "apps/frserve/page.h"
#include "apps/frserve/registers.h"
#include "apps/frserve/service.h"
#include "client/password_options.h"
#include "client/value_text.h"

namespace {

struct Options {
  std::string port;
  std::vector<std::string> registers;
  std::string listen = "127.0.0.1:8181";
  std::string tokenFile, journal, cashier, passwordFile, paper;
  std::vector<std::string> allowOrigins;
  int timeoutMs = 10000;
  size_t maxConnections = 64;
  int headTimeoutMs = 5000;
  size_t maxWaiting = 256;
};

bool isLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

bool splitListen(const std::string& text, std::string* host, int* port) {
  const size_t colon = text.rfind(':');
  uint64_t n = 0;
  if (colon == std::string::npos || colon == 0 || !parseNumber(text.substr(colon + 1), 0, 65535, &n)) return false;
  *host = text.substr(0, colon);
  if (host->size() > 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
  *port = static_cast<int>(n);
  return true;
}

// The first line of a file, without its line end and trailing blanks.
bool firstLine(const std::string& path, std::string* out) {
  std::ifstream in(path);
  if (!in || !std::getline(in, *out)) return false;
  while (!out->empty() && std::isspace(static_cast<unsigned char>(out->back()))) out->pop_back();
  return !out->empty();
}

// The password's text, from the file or the environment. The environment's
// copy is overwritten where the process's environment lies, which other
// programs of the same user could read.
bool passwordText(const Options& options, std::string* out, std::string* error) {
  if (!options.passwordFile.empty()) {
    if (firstLine(options.passwordFile, out)) return true;
    *error = "cannot read a password from " + options.passwordFile;
    return false;
  }
  char* value = std::getenv("FRSERVE_PASSWORD");
  if (!value || !*value) {
    *error = "a cashier needs a password: --password-file FILE or FRSERVE_PASSWORD";
    return false;
  }
  *out = value;
  std::memset(value, '*', std::strlen(value));
  return true;
}

bool credentials(const Options& options, ServiceOptions* out, std::string* error) {
  std::string cashier = options.cashier;
  if (cashier.empty() && std::getenv("FRSERVE_CASHIER")) cashier = std::getenv("FRSERVE_CASHIER");
  if (cashier.empty()) return true;  // read-only: documents and reports are refused
  uint64_t n = 0;
  if (!parseNumber(cashier, 1, 20, &n)) {
    *error = "the cashier is a number from 1 to 20, not \"" + cashier + "\"";
    return false;
  }
  std::string password;
  if (!passwordText(options, &password, error)) return false;
  uint64_t p = 0;
  if (!parseNumber(password, 0, 0xFFFFFFFFull, &p)) {
    *error = "the password must be a number from 0 to 4294967295";
    return false;
  }
  out->haveCredentials = true;
  out->who.cashier = static_cast<uint8_t>(n);
  out->who.password = static_cast<uint32_t>(p);
  return true;
}

// A refusal of a password on the command line, before the parser could
// repeat it in a message: any option named like a password option but the
// file's (a mistyped --passw too).
bool passwordOnCommandLine(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (looksLikePasswordOption(argv[i]) && optionNameOf(argv[i]) != "--password-file") {
      std::memset(argv[i], '*', std::strlen(argv[i]));
      if (i + 1 < argc) std::memset(argv[i + 1], '*', std::strlen(argv[i + 1]));
      return true;
    }
  }
  return false;
}

bool bearerMatches(const httplib::Request& request, const std::string& token) {
  const std::string expected = "Bearer " + token;
  const std::string given = request.get_header_value("Authorization");
  // Compared whole in time that does not depend on where they differ.
  unsigned char differ = given.size() == expected.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    differ |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
  }
  return differ == 0;
}

RequestFacts factsOf(const httplib::Request& request) {
  RequestFacts facts;
  facts.method = request.method;
  facts.path = request.path;
  facts.host = request.get_header_value("Host");
  facts.hasOrigin = request.has_header("Origin");
  facts.origin = request.get_header_value("Origin");
  facts.fetchSite = request.get_header_value("Sec-Fetch-Site");
  facts.contentType = request.get_header_value("Content-Type");
  return facts;
}

void refuse(int status, const std::string& error, httplib::Response* response) {
  response->status = status;
  response->set_content(nlohmann::json({{"error", error}}).dump(), "application/json");
}

void pageHeaders(httplib::Response* response) {
  response->set_header("Content-Security-Policy", servicePagePolicy());
  response->set_header("X-Content-Type-Options", "nosniff");
}

// The paper as it is now; 304 when the page has it already.
void servePaper(const std::string& path, const httplib::Request& request, httplib::Response* response) {
  std::string text, tag;
  const PaperRead read = readPaperFile(path, request.get_header_value("If-None-Match"), &text, &tag);
  pageHeaders(response);
  response->set_header("Cache-Control", "private, no-cache");
  if (read == PaperRead::kMissing) {
    response->status = 404;
    response->set_content(R"({"error":"nothing is printed yet"})", "application/json");
    return;
  }
  response->set_header("ETag", tag);
  if (read == PaperRead::kUnchanged) {
    response->status = 304;
    return;
  }
  response->set_content(text, "text/html; charset=utf-8");
}

// NAME=PATH with a name of letters, digits, '-' and '_'.
bool splitRegister(const std::string& text, std::string* name, std::string* path) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals > 32 || equals + 1 == text.size()) return false;
  *name = text.substr(0, equals);
  *path = text.substr(equals + 1);
  for (const char c : *name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

// The register a request is for, and its path under /api/; null when the
// path names none.
Register* registerOf(std::vector<std::unique_ptr<Register>>& registers, const std::string& path,
                     std::string* apiPath) {
  const std::string prefix = "/api/registers/";
  if (path.rfind(prefix, 0) == 0) {
    const size_t slash = path.find('/', prefix.size());
    if (slash == std::string::npos) return nullptr;
    const std::string name = path.substr(prefix.size(), slash - prefix.size());
    for (auto& r : registers) {
      if (r->name() == name) {
        *apiPath = "/api" + path.substr(slash);
        return r.get();
      }
    }
    return nullptr;
  }
  *apiPath = path;
  for (auto& r : registers) {
    if (r->name() == "default") return r.get();
  }
  return registers.size() == 1 ? registers.front().get() : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (passwordOnCommandLine(argc, argv)) {
    std::fprintf(stderr, "frserve: the password is never taken from the command line: "
                         "--password-file FILE or FRSERVE_PASSWORD\n");
    return 2;
  }
  Options options;
  CLI::App app{"frserve: the register as a local HTTP/JSON service"};
  app.footer("Manual: docs/frserve.md in the sources.");
  app.add_option("--port", options.port, "the register's host line (the register named default)");
  app.add_option("--register", options.registers, "NAME=PATH: a register and its host line; repeatable")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--listen", options.listen, "ADDR:PORT to listen on (127.0.0.1:8181; port 0: a free one)");
  app.add_option("--token-file", options.tokenFile, "the bearer token every request must carry");
  app.add_option("--journal", options.journal, "the SQLite journal of request ids (created when missing)");
  app.add_option("--cashier", options.cashier, "the cashier 1 to 20 (or FRSERVE_CASHIER)");
  app.add_option("--password-file", options.passwordFile, "the cashier's password (or FRSERVE_PASSWORD)");
  app.add_option("--timeout", options.timeoutMs, "how long to wait for each answer, in milliseconds");
  app.add_option("--paper", options.paper, "an emulated board's DIR/paper.html, shown on the page");
  app.add_option("--allow-origin", options.allowOrigins,
                 "a web origin (https://pos.example.com) whose pages may call the API; repeatable")
      ->allow_extra_args(false)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--max-connections", options.maxConnections, "connections served at once (64); more get 503")
      ->check(CLI::Range(1, 4096));
  app.add_option("--head-timeout", options.headTimeoutMs,
                 "milliseconds a connection has to send its whole request head (5000)")
      ->check(CLI::Range(1, 600000));
  app.add_option("--max-waiting", options.maxWaiting,
                 "requests taken without waiting that a register holds at once (256); more get 503")
      ->check(CLI::Range(1, 100000));
  bool printOpenApi = false;
  app.add_flag("--openapi", printOpenApi, "print the API's OpenAPI 3 document (GET /api/openapi.json) and exit");
  CLI11_PARSE(app, argc, argv);
  if (printOpenApi) {
    std::printf("%s\n", openApiDocument().dump(2).c_str());
    return 0;
  }

  std::string host, error, token;
  int port = 0;
  if (!splitListen(options.listen, &host, &port)) {
    std::fprintf(stderr, "frserve: --listen takes ADDR:PORT, not \"%s\"\n", options.listen.c_str());
    return 2;
  }
  if (!options.tokenFile.empty() && !firstLine(options.tokenFile, &token)) {
    std::fprintf(stderr, "frserve: cannot read a token from %s\n", options.tokenFile.c_str());
    return 2;
  }
  if (!isLoopback(host) && token.empty()) {
    std::fprintf(stderr, "frserve: %s is not a loopback address: it needs --token-file\n", host.c_str());
    return 2;
  }
  GuardPolicy policy;
  policy.loopbackHostsOnly = token.empty();
  for (const std::string& origin : options.allowOrigins) {
    if (!isOriginText(origin)) {
      std::fprintf(stderr, "frserve: --allow-origin takes an origin such as https://pos.example.com, not \"%s\"\n",
                   origin.c_str());
      return 2;
    }
    policy.allowedOrigins.push_back(origin);
  }
  ServiceOptions serviceOptions;
  serviceOptions.timeoutMs = options.timeoutMs;
  serviceOptions.dieBeforeRecord = std::getenv("FRSERVE_TEST_DIE_BEFORE_RECORD") != nullptr;
  serviceOptions.linePath = options.port;
  if (!credentials(options, &serviceOptions, &error)) {
    std::fprintf(stderr, "frserve: %s\n", error.c_str());
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> lines;
  if (!options.port.empty()) lines.emplace_back("default", options.port);
  for (const std::string& text : options.registers) {
    std::string name, path;
    if (!splitRegister(text, &name, &path)) {
      std::fprintf(stderr, "frserve: --register takes NAME=PATH (a name of letters, digits, - and _), not \"%s\"\n",
                   text.c_str());
      return 2;
    }
    for (const auto& line : lines) {
      if (line.first == name) {
        std::fprintf(stderr, "frserve: two registers are named %s\n", name.c_str());
        return 2;
      }
    }
    lines.emplace_back(name, path);
  }
  if (lines.empty()) {
    std::fprintf(stderr, "frserve: a register is needed: --port PATH or --register NAME=PATH\n");
    return 2;
  }
  FrontLimits limits;
  limits.maxConnections = options.maxConnections;
  limits.headTimeoutMs = options.headTimeoutMs;
  limits.maxBodyBytes = kMaxBodyBytes;
  FrontServer server(limits);
  // The port first: a second frserve stops here, before it touches the
  // registers' lines.
  errno = 0;
  const int bound = port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    const int why = errno;
    std::fprintf(stderr, "frserve: cannot listen on %s%s%s\n", options.listen.c_str(), why ? ": " : "",
                 why == EADDRINUSE ? "another program listens on it" : why ? std::strerror(why) : "");
    return 2;
  }
  std::vector<std::unique_ptr<Register>> registers;
  for (const auto& [name, path] : lines) {
    RegisterOptions r;
    r.name = name;
    r.linePath = path;
    r.service = serviceOptions;
    r.maxWaiting = options.maxWaiting;
    r.service.linePath = path;
    // Each register its own journal: the file itself for the default one.
    if (!options.journal.empty()) r.journalPath = name == "default" ? options.journal : options.journal + "." + name;
    registers.push_back(std::make_unique<Register>(r));
    int exitStatus = 0;
    if (!registers.back()->open(&error, &exitStatus)) {
      std::fprintf(stderr, "frserve: %s%s\n", lines.size() > 1 ? (name + ": ").c_str() : "", error.c_str());
      return exitStatus;
    }
  }
  server.set_pre_routing_handler([&token, &policy](const httplib::Request& request, httplib::Response& response) {
    const Guarded guarded = guardRequest(policy, factsOf(request));
    if (!guarded.allowOrigin.empty()) {
      response.set_header("Access-Control-Allow-Origin", guarded.allowOrigin);
      response.set_header("Vary", "Origin");
    }
    switch (guarded.verdict) {
      case Verdict::kForeign:
        refuse(403, guarded.error, &response);
        return httplib::Server::HandlerResponse::Handled;
      case Verdict::kNotJson:
        refuse(415, guarded.error, &response);
        return httplib::Server::HandlerResponse::Handled;
      case Verdict::kPreflight:
        // A preflight carries no token: it asks what the request after it
        // may send, and that request is checked as any other.
        response.status = 204;
        response.set_header("Allow", "GET, POST, OPTIONS");
        if (!guarded.allowOrigin.empty()) {
          response.set_header("Access-Control-Allow-Methods", kPreflightMethods);
          response.set_header("Access-Control-Allow-Headers", kPreflightHeaders);
        }
        return httplib::Server::HandlerResponse::Handled;
      case Verdict::kPass:
        break;
    }
    if (token.empty() || isPublicPath(request.method, request.path) || bearerMatches(request, token)) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    response.status = 401;
    response.set_header("WWW-Authenticate", "Bearer");
    response.set_content(R"({"error":"a missing or wrong token"})", "application/json");
    return httplib::Server::HandlerResponse::Handled;
  });
  auto handler = [&](const httplib::Request& request, httplib::Response& response) {
    Reply reply;
    std::string apiPath;
    Register* target = nullptr;
    if (request.method == "GET" && request.path == "/api/registers") {
      // Asked of all at once: a register that does not answer in time is
      // told busy and delays no other.
      std::vector<std::future<Json>> asked;
      for (auto& r : registers) {
        Register* one = r.get();
        asked.push_back(std::async(std::launch::async, [one] { return one->summary(2000); }));
      }
      reply.body = {{"registers", Json::array()}};
      for (auto& a : asked) reply.body["registers"].push_back(a.get());
    } else if ((target = registerOf(registers, request.path, &apiPath)) != nullptr) {
      reply = target->handle(request.method, apiPath, request.body);
    } else {
      reply = {404,
               {{"error", request.path.rfind("/api/registers/", 0) == 0
                              ? "no such register: see GET /api/registers"
                              : "frserve serves several registers: ask /api/registers/NAME/..."}}};
    }
    response.status = reply.status;
    response.set_content(reply.body.dump() + "\n", "application/json");
  };
  const std::string page = servicePage(!options.paper.empty());
  server.Get("/", [&page](const httplib::Request& request, httplib::Response& response) {
    pageHeaders(&response);
    if (request.has_param("press") && !pressMayComeFrom(request.get_header_value("Sec-Fetch-Site"))) {
      response.status = 403;
      response.set_content(R"({"error":"a press is taken only from an address typed in or from this page, )"
                           R"(never from a link on another site"})",
                           "application/json");
      return;
    }
    response.set_header("Cache-Control", "no-cache");
    response.set_content(page, "text/html; charset=utf-8");
  });
  server.Get("/page.js", [](const httplib::Request&, httplib::Response& response) {
    pageHeaders(&response);
    response.set_header("Cache-Control", "no-cache");
    response.set_content(serviceScript(), "text/javascript; charset=utf-8");
  });
  if (!options.paper.empty()) {
    server.Get("/paper", [&options](const httplib::Request& request, httplib::Response& response) {
      servePaper(options.paper, request, &response);
    });
  }
  const std::string openApi = openApiDocument().dump() + "\n";
  server.Get("/api/openapi.json", [&openApi](const httplib::Request&, httplib::Response& response) {
    response.set_content(openApi, "application/json");
  });
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), response.status);
  });
  std::printf("listening on %s:%d\n", host.c_str(), bound);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
