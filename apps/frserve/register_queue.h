// The requests to one register, carried out one at a time in the order they
// were handed in, on a thread of the queue's own: HTTP requests are read on
// many threads at once, but the register's line takes one exchange at a
// time, and a POS that sent two requests in turn expects them made in turn.
//
// Any thread may submit; jobs run on the queue's thread only, so what they
// touch (the service, the line, the journal) needs no lock of its own. The
// queue finishes the jobs it holds before its destruction returns.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

class RegisterQueue {
 public:
  RegisterQueue();
  ~RegisterQueue();
  RegisterQueue(const RegisterQueue&) = delete;
  RegisterQueue& operator=(const RegisterQueue&) = delete;

  // Queues the job behind every one submitted before; the future is ready
  // once it ran. A job must not submit to its own queue and wait.
  std::future<void> submit(std::function<void()> job);
  // submit() and wait for it.
  void run(std::function<void()> job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::packaged_task<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};
