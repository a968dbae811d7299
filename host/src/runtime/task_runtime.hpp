// The host's asynchronous task runtime: a small pool of worker threads, so that
// image work, network and keyring calls never hold up the window's event loop.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vemra::runtime {

// Hands a function to the thread that runs the window's event loop.
using UiPoster = std::function<void(std::function<void()>)>;

class TaskRuntime {
 public:
  explicit TaskRuntime(unsigned workers = 0);  // 0: one per core, between 2 and 4
  ~TaskRuntime();  // shutdown()

  // Finishes the queued tasks and joins the workers; spawning afterwards is refused.
  void shutdown();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vemra::runtime
