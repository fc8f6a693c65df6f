// frbench's reports are documents a tool can read: the register's
// diagnostics (a new archive's "CREATE NEW STORAGE FILE " among them) go
// nowhere, never into them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tests/e2e/emulator_process.h"

namespace {

// A benchmark that makes a new archive, run once.
const std::vector<std::string> kFirstStart = {"--benchmark_filter=^BM_FirstStart$", "--benchmark_min_time=0.001"};

std::vector<std::string> with(std::vector<std::string> args, const std::string& more) {
  args.push_back(more);
  return args;
}

TEST(FrbenchOutput, TheJsonReportParsesAndHoldsTheBenchmarkRun) {
  const ProgramRun run = runProgramCapturing(FRBENCH_PATH, with(kFirstStart, "--benchmark_format=json"));
  ASSERT_EQ(run.status, 0) << run.output;
  const nlohmann::json report = nlohmann::json::parse(run.output, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << run.output;
  ASSERT_TRUE(report.contains("context")) << run.output;
  ASSERT_TRUE(report.contains("benchmarks") && report["benchmarks"].is_array()) << run.output;
  ASSERT_EQ(report["benchmarks"].size(), 1u) << run.output;
  const nlohmann::json& firstStart = report["benchmarks"][0];
  EXPECT_EQ(firstStart.value("name", ""), "BM_FirstStart");
  EXPECT_FALSE(firstStart.contains("error_occurred")) << firstStart.dump();
  EXPECT_GE(firstStart.value("iterations", 0), 1);
}

TEST(FrbenchOutput, TheRegistersDiagnosticsAreNotOnStandardErrorEither) {
  const ProgramRun run =
      runProgramCapturing(FRBENCH_PATH, with(kFirstStart, "--benchmark_format=console"), /*withStandardError=*/true);
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("BM_FirstStart"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("STORAGE FILE"), std::string::npos) << run.output;
}

}  // namespace
