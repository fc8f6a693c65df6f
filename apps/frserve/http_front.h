// frserve's HTTP server: cpp-httplib's, behind a front that no client can
// hold up for others.
//   - Every connection is served on a thread of its own, up to
//     maxConnections at once; one more is answered 503 at once and closed.
//   - The whole request head must arrive within headTimeoutMs of the
//     connection (408 otherwise), and be at most maxHeadBytes (431); the
//     body, whole within bodyTimeoutMs, only with a Content-Length of at
//     most maxBodyBytes (apps/frserve/request_head.h). The head is read
//     before the library sees the request, and the library is given no
//     byte past the body.
//   - One request a connection (Connection: close).
// Requests that reach the register are put in order by the handlers
// (apps/frserve/register_queue.h), not here.
//
// Handlers run on the connection threads. The listening socket is the
// port's only one: a second program cannot bind it beside this one.
#pragma once

#include <httplib.h>

#include <cstddef>

struct FrontLimits {
  size_t maxConnections = 64;
  int headTimeoutMs = 5000;
  int bodyTimeoutMs = 10000;
  size_t maxHeadBytes = 16 * 1024;
  size_t maxBodyBytes = 1 << 20;
};

class FrontServer : public httplib::Server {
 public:
  explicit FrontServer(const FrontLimits& limits);

 private:
  bool process_and_close_socket(socket_t sock) override;

  FrontLimits limits_;
};
