/*
 * Judges a request by its head, the text before the body. requestHeadEnd finds where the head
 * stops in the bytes received so far, and checkRequestHead walks the header lines once and gives
 * either status 0 with the body length to read or an HTTP status with its message. Neither keeps
 * state between calls.
 */
#include "apps/frserve/request_head.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

std::string lowered(std::string text) {
  // Takes unsigned char because std::tolower is undefined for a negative char, which a byte above
  // 127 may be.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string trimmed(const std::string& text) {
  // The \r in the set is the one std::getline leaves at the end of a CRLF line.
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

HeadCheck refusal(int status, const std::string& error) {
  HeadCheck check;
  check.status = status;
  check.error = error;
  return check;
}

}  // namespace

HeadCheck checkRequestHead(const std::string& head, size_t maxBody) {
  HeadCheck check;
  bool haveLength = false;
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);  // the request line
  while (std::getline(lines, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = lowered(trimmed(line.substr(0, colon)));
    const std::string value = trimmed(line.substr(colon + 1));
    if (name == "transfer-encoding") return refusal(411, "a body must come whole, with its Content-Length");
    if (name == "content-encoding" && lowered(value) != "identity") {
      return refusal(415, "a body must come as it is, not coded (" + value + ")");
    }
    if (name != "content-length") continue;
    // One number of at most 19 digits, and every copy of the header the
    // same: anything else could be read two ways.
    if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos) {
      return refusal(400, "the Content-Length is not a number");
    }
    // Cannot overflow: 19 digits are at most 9999999999999999999, below the unsigned 64-bit limit
    // of 18446744073709551615.
    const size_t length = std::stoull(value);
    if (haveLength && length != check.contentLength) return refusal(400, "two different Content-Lengths");
    haveLength = true;
    check.contentLength = length;
  }
  // Compared after the last line, so a length above maxBody followed by a Transfer-Encoding header
  // answers 411, not 413.
  if (check.contentLength > maxBody) {
    return refusal(413, "the body is larger than " + std::to_string(maxBody) + " bytes");
  }
  return check;
}

size_t requestHeadEnd(const std::string& received) {
  const size_t crlf = received.find("\r\n\r\n");
  const size_t lf = received.find("\n\n");
  if (crlf == std::string::npos && lf == std::string::npos) return std::string::npos;
  // The earlier of the two endings wins, since a later one lies in the body.
  if (lf == std::string::npos || (crlf != std::string::npos && crlf < lf)) return crlf + 4;
  return lf + 2;
}
