// What frserve's front decides from a request's head alone, before any of
// its body is read: a body is taken only with a Content-Length within the
// limit, as it came (no transfer or content coding, which would let a small
// head bring an unbounded body). Pure functions.
#pragma once

#include <cstddef>
#include <string>

struct HeadCheck {
  int status = 0;  // 0: go on and read contentLength bytes of body; else the refusal's HTTP status
  std::string error;
  size_t contentLength = 0;
};

// `head`: the request line and the header lines, without the blank line
// that ends them. 413 for a body above maxBody, 411 for a chunked one, 415
// for a coded one, 400 for a Content-Length that is not one number.
HeadCheck checkRequestHead(const std::string& head, size_t maxBody);

// The offset just past the blank line that ends the head in what arrived so
// far ("\r\n\r\n", or "\n\n" from a sloppy client); npos while it has not.
size_t requestHeadEnd(const std::string& received);
