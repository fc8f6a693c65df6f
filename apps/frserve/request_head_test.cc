/*
 * Runs the head checks on literal text: a table of header sets against a limit of 1024 bytes, then
 * the offsets at which a head ends. The table covers the edges, such as 1024 against 1025 and
 * equal against different repeated lengths.
 */
#include "apps/frserve/request_head.h"

#include <gtest/gtest.h>

namespace {

TEST(RequestHeadTest, ABodyIsTakenOnlyWholeWithinItsLimitAndAsItCame) {
  const std::string line = "POST /api/receipts HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  const struct {
    const char* headers;
    int status;
    size_t length;
  } cases[] = {
      {"", 0, 0},
      {"Content-Length: 0", 0, 0},
      {"content-length:  1024 ", 0, 1024},
      {"Content-Length: 1025", 413, 0},
      {"Content-Length: 1500000000", 413, 0},
      {"Content-Length: 99999999999999999999", 400, 0},
      {"Content-Length: -1", 400, 0},
      {"Content-Length: 12, 12", 400, 0},
      {"Content-Length: 5\r\nContent-Length: 6", 400, 0},
      {"Content-Length: 5\r\nContent-Length: 5", 0, 5},
      {"Transfer-Encoding: chunked", 411, 0},
      {"Content-Length: 10\r\nTRANSFER-ENCODING: identity", 411, 0},
      {"Content-Encoding: gzip\r\nContent-Length: 10", 415, 0},
      {"Content-Encoding: Identity\r\nContent-Length: 10", 0, 10},
  };
  for (const auto& c : cases) {
    const HeadCheck check = checkRequestHead(line + c.headers, 1024);
    EXPECT_EQ(check.status, c.status) << c.headers;
    // A refusal must carry a message and an acceptance must carry none.
    EXPECT_EQ(check.status == 0, check.error.empty()) << c.headers;
    if (c.status == 0) {
      EXPECT_EQ(check.contentLength, c.length) << c.headers;
    }
  }
}

TEST(RequestHeadTest, TheHeadEndsAtItsBlankLine) {
  EXPECT_EQ(requestHeadEnd("GET / HTTP/1.1\r\nHost: x\r\n"), std::string::npos);
  // 16 bytes of request line, 9 of Host and 2 of blank line make 27.
  EXPECT_EQ(requestHeadEnd("GET / HTTP/1.1\r\nHost: x\r\n\r\n{}"), 27u);
  EXPECT_EQ(requestHeadEnd("GET / HTTP/1.1\nHost: x\n\n{}"), 24u);
  // A body that holds a blank line does not end the head early.
  EXPECT_EQ(requestHeadEnd("POST / HTTP/1.1\r\n\r\n\n\n"), 19u);
}

}  // namespace
