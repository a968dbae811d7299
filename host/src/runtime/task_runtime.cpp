#include "runtime/task_runtime.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <pthread.h>

namespace vemra::runtime {

TaskRuntime::TaskRuntime(unsigned workers) {
  if (workers == 0) workers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
}

TaskRuntime::~TaskRuntime() { shutdown(); }

void TaskRuntime::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
}

void TaskRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskRuntime::work() {
#if defined(__linux__)
  // Named so diagnostics (and the benchmarks) can tell command work from the rest.
  pthread_setname_np(pthread_self(), "vemra-task");
#endif
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A task must answer its caller itself; an escaping exception only loses that
    // one task, never the worker.
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vemra: tarea fallida: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "vemra: tarea fallida\n");
    }
  }
}

}  // namespace vemra::runtime
