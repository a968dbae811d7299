// Work that holds a worker thread for long (hashing a password, reading a web page) runs only a
// few at a time, with a short line behind; past that line it is refused at once. A flood of
// such requests then never takes every worker, so sign-in, functions and realtime keep
// answering.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stdexcept>

namespace vemra {

class SlowWork {
 public:
  struct Busy : std::runtime_error {
    Busy() : std::runtime_error("too much slow work at once") {}
  };

  SlowWork(std::size_t running, std::size_t waiting, std::chrono::milliseconds patience)
      : running_(running), waiting_(waiting), patience_(patience) {}

  // Runs f() once a place is free; throws Busy when the line is full or the wait too long.
  template <class F>
  decltype(auto) run(F&& f) {
    Slot slot(*this);
    return f();
  }

  std::size_t in_line() {
    std::lock_guard lock(mutex_);
    return queued_;
  }

 private:
  class Slot {
   public:
    explicit Slot(SlowWork& w) : w_(w) {
      std::unique_lock lock(w_.mutex_);
      if (w_.busy_ >= w_.running_) {
        if (w_.queued_ >= w_.waiting_) throw Busy();
        ++w_.queued_;
        bool got = w_.freed_.wait_for(lock, w_.patience_, [this] { return w_.busy_ < w_.running_; });
        --w_.queued_;
        if (!got) throw Busy();
      }
      ++w_.busy_;
    }
    ~Slot() {
      {
        std::lock_guard lock(w_.mutex_);
        --w_.busy_;
      }
      w_.freed_.notify_one();
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

   private:
    SlowWork& w_;
  };

  const std::size_t running_, waiting_;
  const std::chrono::milliseconds patience_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::size_t busy_ = 0, queued_ = 0;
};

}  // namespace vemra
