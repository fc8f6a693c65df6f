// frserve on a running fremu, driven over HTTP on the loopback as a POS
// program would: every endpoint, a whole day that frarchive verify accepts,
// refusals, bad input and missing tokens that send nothing, and a receipt id
// given twice, also after frserve was killed between the register's answer
// and the journal's record: one document, the same answer.
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "base/result_codes.h"
#include "client/answers.h"
#include "client/requests.h"
#include "client/value_text.h"
#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

using Json = nlohmann::ordered_json;

// One frserve process: its standard output and error in files, the port it
// took (it is started on port 0, so that each test gets a free one).
class FrserveProcess {
 public:
  FrserveProcess(std::vector<std::string> args, std::vector<std::string> environment)
      : args_(std::move(args)), environment_(std::move(environment)) {}
  ~FrserveProcess() { kill(SIGKILL); }

  bool start() {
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
  // Waits for the end of a process that stops by itself; its exit status.
  int wait() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    wait();
  }
  bool exited() {
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    return pid_ <= 0;
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string standardError() const { return readFileText(out_.file("stderr")); }

 private:
  std::vector<std::string> args_, environment_;
  TempDir out_;
  pid_t pid_ = -1;
  int port_ = 0;
};

struct HttpReply {
  int status = -1;  // -1: no reply
  Json body;
};

const char* kFiscalization = R"({"inn": "7701234567", "reg_number": "0000000001234567", "user": "ИП Сидоров",
    "place": "Киоск", "address": "Тула, ул. Мира, 5",
    "taxes": [{"index": 1, "rate": "20", "mode": "included", "name": "НДС 20%"},
              {"index": 2, "rate": "10", "mode": "added", "name": "НДС 10%"}]})";

const char* kReceipt = R"({"id": "sale-1", "type": "sale", "items": [
    {"name": "Хлеб", "price": "45.50", "quantity": "2"},
    {"name": "Молоко", "price": "89.90", "quantity": "1.5", "unit": "л", "tax": 2}],
    "payments": {"cash": "300"}})";

class FrserveTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    std::string failure;
    ASSERT_TRUE(register_.start(&failure)) << failure;
    const Built serial = setSerialNumberRequest({20, 30}, "0123456789");
    ASSERT_EQ(register_.ask(serial.request.command, serial.request.data), 0);
    writeFileText(dir_.file("password"), "30\n");
  }

  std::vector<std::string> standardArgs() {
    return {"--port", register_.process().hostPath(), "--listen", "127.0.0.1:0", "--cashier", "20",
            "--password-file", dir_.file("password"), "--journal", dir_.file("journal.sqlite")};
  }

  // Starts frserve with the standard options and these.
  void serve(std::vector<std::string> extra = {}, std::vector<std::string> environment = {}) {
    std::vector<std::string> args = standardArgs();
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<FrserveProcess>(args, environment);
    ASSERT_TRUE(server_->start()) << server_->standardError();
  }

  HttpReply send(const std::string& method, const std::string& path, const std::string& body = "",
                 const httplib::Headers& headers = {}) {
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
    return reply;
  }
  Json ok(const std::string& method, const std::string& path, const std::string& body = "") {
    const HttpReply reply = send(method, path, body);
    EXPECT_EQ(reply.status, 200) << method << " " << path << ": " << reply.body.dump();
    return reply.body;
  }
  Json post(const std::string& path, const std::string& body = "") { return ok("POST", path, body); }
  Json fullStatus() { return ok("GET", "/api/status")["full"]; }

  // The fiscal sign of the last document on the paper, as "ФП " prints it.
  std::string lastPrintedSign() {
    std::string sign;
    std::istringstream in(readFileText(register_.directory() + "/paper.txt"));
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find("ФП ");
      if (at != std::string::npos) sign = line.substr(at + std::string("ФП ").size());
    }
    return sign;
  }
  // A document's answer against the register's own record of it.
  void expectLastDocument(const Json& answer, uint32_t number) {
    EXPECT_EQ(answer["document_number"], number) << answer.dump();
    EXPECT_EQ(answer["fiscal_sign"], lastPrintedSign()) << answer.dump();
    const Json full = fullStatus();
    EXPECT_EQ(full["last_document"], number);
    EXPECT_EQ(answer["time"], full["last_document_time"]);
  }
  void openDay() {
    expectLastDocument(post("/api/fiscalization", kFiscalization), 1);
    expectLastDocument(post("/api/shift/open", "{}"), 2);
  }

  TempDir dir_;
  RunningRegister register_{dir_.file("board")};
  std::unique_ptr<FrserveProcess> server_;
};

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

  for (const char* report : {"x", "since-registration", "gross", "departments"}) {
    EXPECT_EQ(post(std::string("/api/reports/") + report).dump(), "{}") << report;
  }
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
  serve();
  openDay();
  server_->kill(SIGTERM);
  serve({}, {"FRSERVE_TEST_DIE_BEFORE_RECORD=1"});
  EXPECT_EQ(send("POST", "/api/receipts", kReceipt).status, -1);
  EXPECT_EQ(server_->wait(), 128 + SIGKILL);
  serve();
  const Json settled = post("/api/receipts", kReceipt);
  expectLastDocument(settled, 3);
  EXPECT_EQ(settled["receipt_number"], 1);
  EXPECT_EQ(settled["total"], "225.85");
  EXPECT_EQ(settled["change"], "74.15");
  EXPECT_EQ(post("/api/receipts", kReceipt).dump(), settled.dump());
  EXPECT_EQ(fullStatus()["last_document"], 3);
}

TEST_F(FrserveTest, AnAnswerNoLongerHeldIsSettledFromTheRegistersState) {
  serve();
  openDay();
  server_->kill(SIGTERM);
  serve({}, {"FRSERVE_TEST_DIE_BEFORE_RECORD=1"});
  EXPECT_EQ(send("POST", "/api/receipts", kReceipt).status, -1);
  EXPECT_EQ(server_->wait(), 128 + SIGKILL);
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
  EXPECT_EQ(refused.wait(), -1);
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
