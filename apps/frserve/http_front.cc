#include "apps/frserve/http_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/frserve/request_head.h"

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Set on the accepting thread while it turns away a connection over the
// cap: the pool runs that connection's job there, at once.
thread_local bool turningAway = false;

// A thread for each open connection up to the cap. cpp-httplib's own pool
// queues connections without bound behind busy threads, so idle clients
// would hold up everyone after them.
class ConnectionPool : public httplib::TaskQueue {
 public:
  explicit ConnectionPool(size_t threads) {
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
  }

  void enqueue(std::function<void()> job) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (open_ >= threads_.size()) {
      lock.unlock();
      turningAway = true;
      job();
      turningAway = false;
      return;
    }
    ++open_;
    jobs_.push_back(std::move(job));
    lock.unlock();
    ready_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void work() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
      std::lock_guard<std::mutex> lock(mutex_);
      --open_;
    }
  }

  std::vector<std::thread> threads_;
  std::deque<std::function<void()>> jobs_;
  size_t open_ = 0;  // queued and running
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable ready_;
};

bool waitFor(int sock, short events, int timeoutMs) {
  for (;;) {
    struct pollfd p = {sock, events, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

bool sendAll(int sock, const std::string& bytes, int timeoutMs) {
  size_t sent = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (sent < bytes.size()) {
    if (!waitFor(sock, POLLOUT, remainingMs(deadline))) return false;
    const ssize_t n = ::send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// After a refusal: what the client still sends is read away for a moment,
// so that closing does not reset the connection before it read the answer.
// A client writes its whole body before it reads: a body a few times the
// largest one taken (a refused 1.5 MiB one) must fit in what is drained, or
// the client sees a reset instead of its 413. Bounded in bytes and time, so
// a client announcing gigabytes holds its connection for a second at most.
void closeGently(int sock) {
  ::shutdown(sock, SHUT_WR);
  char sink[16384];
  size_t drained = 0;
  const auto deadline = Clock::now() + std::chrono::milliseconds(1000);
  while (drained < 8 * 1024 * 1024 && waitFor(sock, POLLIN, remainingMs(deadline))) {
    const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
    if (n <= 0) break;
    drained += static_cast<size_t>(n);
  }
}

const char* reasonOf(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    default: return "Service Unavailable";
  }
}

void refuse(int sock, int status, const std::string& error) {
  const std::string body = nlohmann::json({{"error", error}}).dump() + "\n";
  sendAll(sock,
          "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nConnection: close\r\n\r\n" + body,
          1000);
  closeGently(sock);
}

void addressOf(int sock, bool local, std::string& ip, int& port) {
  struct sockaddr_storage address;
  socklen_t size = sizeof address;
  const int got = local ? getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size)
                        : getpeername(sock, reinterpret_cast<sockaddr*>(&address), &size);
  ip.clear();
  port = 0;
  if (got != 0) return;
  char text[INET6_ADDRSTRLEN] = "";
  if (address.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    port = ntohs(in->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
    port = ntohs(in->sin6_port);
  }
  ip = text;
}

// The connection as the library reads it: the bytes the front read first,
// then the socket, never more than the head and its body, and nothing once
// the deadline passed.
class BoundedStream : public httplib::Stream {
 public:
  BoundedStream(int sock, std::string first, size_t limit, Clock::time_point deadline, int writeTimeoutMs)
      : sock_(sock), first_(std::move(first)), limit_(limit), deadline_(deadline), writeTimeoutMs_(writeTimeoutMs) {}

  bool is_readable() const override {
    return taken_ < first_.size() || (taken_ < limit_ && waitFor(sock_, POLLIN, remainingMs(deadline_)));
  }
  bool is_writable() const override { return waitFor(sock_, POLLOUT, writeTimeoutMs_); }

  ssize_t read(char* ptr, size_t size) override {
    size = std::min(size, limit_ - std::min(limit_, taken_));
    if (size == 0) return 0;
    if (taken_ < first_.size()) {
      const size_t n = std::min(size, first_.size() - taken_);
      first_.copy(ptr, n, taken_);
      taken_ += n;
      return static_cast<ssize_t>(n);
    }
    for (;;) {
      if (!waitFor(sock_, POLLIN, remainingMs(deadline_))) return -1;
      const ssize_t n = ::recv(sock_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) taken_ += static_cast<size_t>(n);
      return n;
    }
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, false, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, true, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  int sock_;
  std::string first_;
  size_t limit_;
  size_t taken_ = 0;
  Clock::time_point deadline_;
  int writeTimeoutMs_;
};

}  // namespace

FrontServer::FrontServer(const FrontLimits& limits) : limits_(limits) {
  new_task_queue = [this] { return new ConnectionPool(limits_.maxConnections); };
  // cpp-httplib sets SO_REUSEPORT too, which lets a second program listen
  // on the same port and take half of the requests.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  set_keep_alive_max_count(1);
  set_payload_max_length(limits_.maxBodyBytes);
}

bool FrontServer::process_and_close_socket(socket_t sock) {
  const auto started = Clock::now();
  if (turningAway) {
    refuse(sock, 503, "too many connections: try again");
  } else {
    const auto headDeadline = started + std::chrono::milliseconds(limits_.headTimeoutMs);
    std::string received;
    size_t end = std::string::npos;
    char chunk[4096];
    int refusal = 0;
    while ((end = requestHeadEnd(received)) == std::string::npos) {
      if (received.size() > limits_.maxHeadBytes) {
        refusal = 431;
        break;
      }
      if (!waitFor(sock, POLLIN, remainingMs(headDeadline))) {
        refusal = 408;
        break;
      }
      const ssize_t n = ::recv(sock, chunk, sizeof chunk, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the client went away
      received.append(chunk, static_cast<size_t>(n));
    }
    if (refusal == 431 || (end != std::string::npos && end > limits_.maxHeadBytes)) {
      refuse(sock, 431, "the request head is larger than " + std::to_string(limits_.maxHeadBytes) + " bytes");
    } else if (refusal == 408) {
      refuse(sock, 408, "the request head did not come whole in time");
    } else if (end != std::string::npos) {
      const HeadCheck check = checkRequestHead(received.substr(0, end), limits_.maxBodyBytes);
      if (check.status != 0) {
        refuse(sock, check.status, check.error);
      } else {
        BoundedStream stream(sock, std::move(received), end + check.contentLength,
                             Clock::now() + std::chrono::milliseconds(limits_.bodyTimeoutMs),
                             static_cast<int>(write_timeout_sec_ * 1000 + write_timeout_usec_ / 1000));
        bool closed = false;
        process_request(stream, true, closed, nullptr);
      }
    }
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}
