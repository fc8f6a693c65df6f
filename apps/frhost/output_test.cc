/*
 * Pins the exact text that Output writes for people and for scripts. Standard output is captured
 * around each call and compared whole, so a change in field order, blanks or line ends fails a
 * test. The first two tests feed the same fields through both forms, which shows how each kind
 * differs between them.
 */
#include "apps/frhost/output.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Mixes plain kinds with a nested group; -5 checks the sign of an amount below one unit, and the
// time of 0 checks the "none" and null cases.
Fields receiptFields() {
  return {numberField("document number", 5),
          textField("fiscal sign", "0000001234"),
          moneyField("total", 15000),
          moneyField("change", -5),
          yesNoField("shift open", true),
          timeField("closed at", 0),
          listField("flag names", {"registered", "shift open"}),
          groupField("sales", {numberField("receipts", 2), unsignedMoneyField("total", 30000)})};
}

TEST(Output, ForPeopleEachFieldALine) {
  testing::internal::CaptureStdout();
  Output(false).accepted("receipt", receiptFields());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "document number: 5\n"
            "fiscal sign: 0000001234\n"
            "total: 150.00\n"
            "change: -0.05\n"
            "shift open: yes\n"
            "closed at: none\n"
            "flag names: registered, shift open\n"
            "sales:\n"
            "  receipts: 2\n"
            "  total: 300.00\n");
}

TEST(Output, ForScriptsOneJsonObject) {
  testing::internal::CaptureStdout();
  Output(true).accepted("receipt", receiptFields());
  // Underscores replace blanks in keys alone: the list item "shift open" keeps its blank. Money is
  // quoted, while the document number is a bare JSON number.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "{\"request\":\"receipt\",\"code\":0,\"name\":\"ok\",\"document_number\":5,\"fiscal_sign\":\"0000001234\","
            "\"total\":\"150.00\",\"change\":\"-0.05\",\"shift_open\":true,\"closed_at\":null,"
            "\"flag_names\":[\"registered\",\"shift open\"],\"sales\":{\"receipts\":2,\"total\":\"300.00\"}}\n");
}

TEST(Output, ARefusalShowsItsCodeNameAndMeaning) {
  testing::internal::CaptureStdout();
  Output(false).refused("shift open begin", 26, {textField("missing", "x")});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "refused: shift open begin: 26 shift open: the shift is open\n"
            "  missing: x\n");
  // Reading the captured text ended the first capture, so the second call needs its own.
  testing::internal::CaptureStdout();
  Output(true).refused("receipt finish", 47, {});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "{\"request\":\"receipt finish\",\"code\":47,\"name\":\"sums disagree\","
            "\"meaning\":\"receipt sums do not agree\"}\n");
}

TEST(Output, TimesAreLocal) {
  // The expected text holds for UTC alone, where 1714555805 is 09:30:05. The setting stays in
  // force for later tests in the same process.
  setenv("TZ", "UTC", 1);
  tzset();
  testing::internal::CaptureStdout();
  Output(false).accepted("clock get", {timeField("time", 1714555805)});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "time: 2024-05-01 09:30:05\n");
}

}  // namespace
