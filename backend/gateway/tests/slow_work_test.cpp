/*
 * Tests SlowWork's admission of calls: with a free slot a call runs, the next waits in line, one
 * beyond the line is refused with SlowWork::Busy, and a waiter gives up with Busy once its time
 * runs out. Helper threads hold the slot on a promise, and each test polls until that state is
 * reached.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/slow_work.hpp"

using namespace std::chrono_literals;
using vemra::SlowWork;

TEST(SlowWork, RunsAFewQueuesAFewRefusesTheRest) {
  SlowWork work(1, 1, 5s);
  std::promise<void> release;
  auto gate = release.get_future().share();
  std::atomic<bool> first_running{false};
  auto first = std::async(std::launch::async, [&] {
    return work.run([&] {
      first_running = true;
      gate.wait();
      return 1;
    });
  });
  while (!first_running) std::this_thread::sleep_for(1ms);
  auto second = std::async(std::launch::async, [&] { return work.run([] { return 2; }); });
  while (work.in_line() == 0) std::this_thread::sleep_for(1ms);
  EXPECT_THROW(work.run([] { return 3; }), SlowWork::Busy);
  release.set_value();
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(second.get(), 2);
  EXPECT_EQ(work.run([] { return 4; }), 4);
}

TEST(SlowWork, GivesUpAfterItsPatience) {
  SlowWork work(1, 4, 20ms);
  std::promise<void> release;
  std::atomic<bool> running{false};
  auto holder = std::async(std::launch::async, [&] {
    work.run([&] {
      running = true;
      release.get_future().wait();
    });
  });
  while (!running) std::this_thread::sleep_for(1ms);
  EXPECT_THROW(work.run([] {}), SlowWork::Busy);
  release.set_value();
  holder.get();
}
