#include "tests/e2e/frserve_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <sstream>
#include <thread>

#include "client/requests.h"

extern char** environ;

namespace {
// The test's HTTP client (Debian's cpp-httplib) writes without MSG_NOSIGNAL:
// a body that frserve refuses from its head and closes on must fail that
// write, not end the test process with SIGPIPE.
const bool kBrokenPipesAreErrors = [] {
  signal(SIGPIPE, SIG_IGN);
  return true;
}();
}  // namespace

const char* const kFiscalization = R"({"inn": "7701234567", "reg_number": "0000000001234567", "user": "ИП Сидоров",
    "place": "Киоск", "address": "Тула, ул. Мира, 5",
    "taxes": [{"index": 1, "rate": "20", "mode": "included", "name": "НДС 20%"},
              {"index": 2, "rate": "10", "mode": "added", "name": "НДС 10%"}]})";

const char* const kReceipt = R"({"id": "sale-1", "type": "sale", "items": [
    {"name": "Хлеб", "price": "45.50", "quantity": "2"},
    {"name": "Молоко", "price": "89.90", "quantity": "1.5", "unit": "л", "tax": 2}],
    "payments": {"cash": "300"}})";

FrserveProcess::FrserveProcess(std::vector<std::string> args, std::vector<std::string> environment)
    : args_(std::move(args)), environment_(std::move(environment)) {}

FrserveProcess::~FrserveProcess() { kill(SIGKILL); }

bool FrserveProcess::start() {
  std::vector<char*> argv = {const_cast<char*>(FRSERVE_PATH)};
  for (std::string& a : args_) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = environment_;
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("FRSERVE_", 0) != 0) env.push_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, out_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const bool spawned = posix_spawn(&pid_, FRSERVE_PATH, &actions, nullptr, argv.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!spawned) return false;
  for (int i = 0; i < 3000; ++i) {
    const std::string out = readFileText(out_.file("stdout"));
    const size_t colon = out.rfind(':');
    if (out.rfind("listening on ", 0) == 0 && out.back() == '\n') {
      port_ = std::stoi(out.substr(colon + 1));
      return true;
    }
    if (exited()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int FrserveProcess::wait() {
  int status = 0;
  if (pid_ <= 0) return exitStatus_;
  if (waitpid(pid_, &status, 0) != pid_) return -1;
  pid_ = -1;
  exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return exitStatus_;
}

void FrserveProcess::kill(int signal) {
  if (pid_ <= 0) return;
  ::kill(pid_, signal);
  wait();
}

bool FrserveProcess::exited() {
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }
  return pid_ <= 0;
}

std::string FrserveProcess::standardError() const { return readFileText(out_.file("stderr")); }

void FrserveTest::SetUp() {
  setenv("TZ", "UTC", 1);
  tzset();
  std::string failure;
  ASSERT_TRUE(register_.start(&failure)) << failure;
  const Built serial = setSerialNumberRequest({20, 30}, "0123456789");
  ASSERT_EQ(register_.ask(serial.request.command, serial.request.data), 0);
  register_.releaseLine();  // frserve's while it runs
  writeFileText(dir_.file("password"), "30\n");
}

std::vector<std::string> FrserveTest::standardArgs() {
  return {"--port", register_.process().hostPath(), "--listen", "127.0.0.1:0", "--cashier", "20",
          "--password-file", dir_.file("password"), "--journal", dir_.file("journal.sqlite")};
}

void FrserveTest::serve(std::vector<std::string> extra, std::vector<std::string> environment) {
  std::vector<std::string> args = standardArgs();
  args.insert(args.end(), extra.begin(), extra.end());
  register_.releaseLine();
  server_ = std::make_unique<FrserveProcess>(args, environment);
  ASSERT_TRUE(server_->start()) << server_->standardError();
}

namespace {

// Whether `value` holds to `schema`, for the subset of JSON Schema that
// frserve's API document uses ($ref, allOf, oneOf, type, properties,
// required, additionalProperties false, enum, items); *why says where not.
bool holds(const Json& document, const Json& schema, const Json& value, const std::string& where, std::string* why) {
  if (schema.contains("$ref")) {
    const std::string name = schema["$ref"].get<std::string>().substr(std::string("#/components/schemas/").size());
    return holds(document, document["components"]["schemas"][name], value, where, why);
  }
  if (schema.contains("allOf")) {
    for (const Json& part : schema["allOf"]) {
      if (!holds(document, part, value, where, why)) return false;
    }
  }
  if (schema.contains("oneOf")) {
    int matching = 0;
    std::string ignored;
    for (const Json& part : schema["oneOf"]) matching += holds(document, part, value, where, &ignored) ? 1 : 0;
    if (matching != 1) return (*why = where + ": not exactly one of its forms", false);
  }
  const std::string type = schema.value("type", "");
  const bool typed = type.empty() || (type == "object" && value.is_object()) || (type == "array" && value.is_array()) ||
                     (type == "string" && value.is_string()) || (type == "integer" && value.is_number_integer()) ||
                     (type == "boolean" && value.is_boolean());
  if (!typed) return (*why = where + ": not " + type, false);
  if (schema.contains("enum") && std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end()) {
    return (*why = where + ": not one of its values", false);
  }
  if (value.is_object()) {
    for (const Json& name : schema.value("required", Json::array())) {
      if (!value.contains(name.get<std::string>())) return (*why = where + ": no " + name.get<std::string>(), false);
    }
    const Json properties = schema.value("properties", Json::object());
    for (const auto& [key, member] : value.items()) {
      if (properties.contains(key)) {
        if (!holds(document, properties[key], member, where + "." + key, why)) return false;
      } else if (schema.value("additionalProperties", true) == false) {
        return (*why = where + ": " + key + " is not in the document", false);
      }
    }
  }
  if (value.is_array() && schema.contains("items")) {
    for (size_t i = 0; i < value.size(); ++i) {
      if (!holds(document, schema["items"], value[i], where + "[" + std::to_string(i) + "]", why)) return false;
    }
  }
  return true;
}

// The document's path template that the path fills ("/api/copies/{number}").
std::string pathTemplate(const Json& document, const std::string& path) {
  for (const auto& [known, item] : document["paths"].items()) {
    const size_t brace = known.find('{');
    if (brace == std::string::npos ? known == path
                                   : path.size() > brace && path.compare(0, brace, known, 0, brace) == 0 &&
                                         path.find('/', brace) == std::string::npos) {
      return known;
    }
  }
  return "";
}

}  // namespace

void FrserveTest::expectDescribed(const std::string& method, const std::string& path, const HttpReply& reply) {
  if (path.rfind("/api/", 0) != 0 || reply.status < 200) return;
  if (openApiPort_ != server_->port()) {
    httplib::Client client("127.0.0.1", server_->port());
    auto result = client.Get("/api/openapi.json");
    if (!result || result->status != 200) return;  // a token guards it: the test's own check
    openApi_ = Json::parse(result->body, nullptr, false);
    openApiPort_ = server_->port();
  }
  std::string apiPath = path.substr(0, path.find('?'));
  const std::string registers = "/api/registers/";
  if (apiPath.rfind(registers, 0) == 0 && apiPath.find('/', registers.size()) != std::string::npos) {
    apiPath = "/api" + apiPath.substr(apiPath.find('/', registers.size()));
  }
  const std::string known = pathTemplate(openApi_, apiPath);
  std::string lower = method;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (known.empty() || !openApi_["paths"][known].contains(lower)) {
    EXPECT_EQ(reply.status, 404) << method << " " << path << " is not in the API's document";
    return;
  }
  const Json& responses = openApi_["paths"][known][lower]["responses"];
  const std::string status = std::to_string(reply.status);
  ASSERT_TRUE(responses.contains(status)) << method << " " << path << " answered " << status << ", not in the document";
  std::string why;
  EXPECT_TRUE(holds(openApi_, responses[status]["content"]["application/json"]["schema"], reply.body, "answer", &why))
      << method << " " << path << " " << status << ": " << why << ": " << reply.body.dump();
}

HttpReply FrserveTest::send(const std::string& method, const std::string& path, const std::string& body,
                            const httplib::Headers& headers) {
  httplib::Client client("127.0.0.1", server_->port());
  client.set_read_timeout(60, 0);
  auto result = method == "GET" ? client.Get(path.c_str(), headers)
                                : client.Post(path.c_str(), headers, body, "application/json");
  HttpReply reply;
  if (!result) return reply;
  reply.status = result->status;
  reply.body = Json::parse(result->body, nullptr, false);
  EXPECT_FALSE(reply.body.is_discarded()) << result->body;
  EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
  if (headers.empty()) expectDescribed(method, path, reply);
  return reply;
}

Json FrserveTest::ok(const std::string& method, const std::string& path, const std::string& body) {
  const HttpReply reply = send(method, path, body);
  EXPECT_EQ(reply.status, 200) << method << " " << path << ": " << reply.body.dump();
  return reply.body;
}

Json FrserveTest::post(const std::string& path, const std::string& body) { return ok("POST", path, body); }

Json FrserveTest::fullStatus() { return ok("GET", "/api/status")["full"]; }

std::string FrserveTest::lastPrintedSign() {
  std::string sign;
  std::istringstream in(readFileText(register_.directory() + "/paper.txt"));
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("ФП ");
    if (at != std::string::npos) sign = line.substr(at + std::string("ФП ").size());
  }
  return sign;
}

void FrserveTest::expectLastDocument(const Json& answer, uint32_t number) {
  EXPECT_EQ(answer["document_number"], number) << answer.dump();
  EXPECT_EQ(answer["fiscal_sign"], lastPrintedSign()) << answer.dump();
  const Json full = fullStatus();
  EXPECT_EQ(full["last_document"], number);
  EXPECT_EQ(answer["time"], full["last_document_time"]);
}

void FrserveTest::startSecondRegister(RunningRegister& till) {
  std::string failure;
  ASSERT_TRUE(till.start(&failure)) << failure;
  const Built serial = setSerialNumberRequest({20, 30}, "5555555555");
  ASSERT_EQ(till.ask(serial.request.command, serial.request.data), 0);
  till.releaseLine();  // frserve's while it runs
}

void FrserveTest::openDay() {
  expectLastDocument(post("/api/fiscalization", kFiscalization), 1);
  expectLastDocument(post("/api/shift/open", "{}"), 2);
}

void FrserveTest::receiptWhoseAnswerIsNotRecorded() {
  serve();
  openDay();
  server_->kill(SIGTERM);
  serve({}, {"FRSERVE_TEST_DIE_BEFORE_RECORD=1"});
  EXPECT_EQ(send("POST", "/api/receipts", kReceipt).status, -1);
  EXPECT_EQ(server_->wait(), 128 + SIGKILL);
}
