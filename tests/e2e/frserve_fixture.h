// frserve on a running fremu for end-to-end tests: the process, started on
// a free loopback port, and a fixture with a fresh register (its serial
// number set, cashier 20's password in a file) and HTTP helpers.
#pragma once

#include <httplib.h>
#include <sys/types.h>

#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/e2e/emulator_process.h"
#include "tests/support/temp_dir.h"

using Json = nlohmann::ordered_json;

// One frserve process: its standard output and error in files, the port it
// took (it is started on port 0, so that each test gets a free one). The
// environment is the test's without its FRSERVE_ variables, plus these.
class FrserveProcess {
 public:
  FrserveProcess(std::vector<std::string> args, std::vector<std::string> environment);
  ~FrserveProcess();

  // Starts it and waits for its "listening on" line; false when it ended
  // first or did not say it in time.
  bool start();
  // Waits for the end of a process that stops by itself; its exit status
  // (128 + the signal for one killed), that of the last one seen to end when
  // none runs, -1 when none ran.
  int wait();
  void kill(int signal);
  bool exited();

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  std::string standardError() const;

 private:
  std::vector<std::string> args_, environment_;
  TempDir out_;
  pid_t pid_ = -1;
  int exitStatus_ = -1;
  int port_ = 0;
};

struct HttpReply {
  int status = -1;  // -1: no reply
  Json body;
};

// A fiscalization with two tax rates, and a receipt with the id "sale-1".
extern const char* const kFiscalization;
extern const char* const kReceipt;

class FrserveTest : public testing::Test {
 protected:
  void SetUp() override;

  std::vector<std::string> standardArgs();
  // Starts frserve with the standard options and these.
  void serve(std::vector<std::string> extra = {}, std::vector<std::string> environment = {});

  HttpReply send(const std::string& method, const std::string& path, const std::string& body = "",
                 const httplib::Headers& headers = {});
  Json ok(const std::string& method, const std::string& path, const std::string& body = "");
  Json post(const std::string& path, const std::string& body = "");
  Json fullStatus();

  // The fiscal sign of the last document on the paper, as "ФП " prints it.
  std::string lastPrintedSign();
  // A document's answer against the register's own record of it.
  void expectLastDocument(const Json& answer, uint32_t number);
  // Starts a second register for tests of several behind one frserve: its
  // factory number 5555555555, its line let go for frserve.
  void startSecondRegister(RunningRegister& till);
  // The fiscalization and the shift's opening, documents 1 and 2.
  void openDay();
  // The day opened, then kReceipt sent to an frserve that dies (SIGKILL,
  // the test-only FRSERVE_TEST_DIE_BEFORE_RECORD) between the register's
  // answer to the finish and the journal's record of it.
  void receiptWhoseAnswerIsNotRecorded();

  // The answer holds to the API's own document (GET /api/openapi.json):
  // its path, method and status are in it and the body fits the schema.
  void expectDescribed(const std::string& method, const std::string& path, const HttpReply& reply);

  Json openApi_;
  int openApiPort_ = -1;
  TempDir dir_;
  RunningRegister register_{dir_.file("board")};
  std::unique_ptr<FrserveProcess> server_;
};
