/*
 * Exercises order, thread identity, exceptions and shutdown on real threads, without timed waits.
 * Tasks write to locals captured by reference, and each test reads these only after a join, a
 * returned sync or a post that ran in place.
 */
#include "vx/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vx {
namespace {

TEST(SerialQueue, RunsTasksOneAtATimeInArrivalOrderOffTheCallersThread) {
  std::vector<int> order;
  std::set<std::thread::id> threads;
  std::atomic<int> running{0};
  bool overlapped = false;
  {
    SerialQueue queue;
    for (int i = 0; i < 200; ++i) {
      queue.post([&, i] {
        // fetch_add returns the count before the add, so anything but 0 means another task had not
        // yet finished.
        if (running.fetch_add(1) != 0) overlapped = true;
        order.push_back(i);
        threads.insert(std::this_thread::get_id());
        running.fetch_sub(1);
      });
    }
    // Ending the queue runs what is still queued.
  }
  ASSERT_EQ(order.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, SyncWaitsForItsBlockAfterWhatCameBeforeAndHandsBackItsValueOrException) {
  SerialQueue queue;
  std::vector<int> order;
  queue.post([&] { order.push_back(1); });
  EXPECT_EQ(queue.sync([&] {
    order.push_back(2);
    return 42;
  }),
            42);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // The packaged_task stores the exception and the future rethrows it here, so it never reaches
  // the worker's loop.
  EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("refused"); }),
               std::runtime_error);
  // The queue goes on after a block that threw.
  EXPECT_NE(queue.sync([] { return std::this_thread::get_id(); }), std::this_thread::get_id());
}

TEST(SerialQueue, AfterStopNothingIsDroppedEveryTaskRunsAtOnceOnTheCaller) {
  SerialQueue queue;
  queue.stop();
  queue.stop();
  std::thread::id ran_on;
  queue.post([&] { ran_on = std::this_thread::get_id(); });
  // No wait is needed: after stop, post has already run the task when it returns.
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(queue.sync([] { return std::this_thread::get_id(); }), std::this_thread::get_id());
}

TEST(SerialQueue, TasksPostedWhileItStopsStillRunOnceEach) {
  std::atomic<int> ran{0};
  SerialQueue queue;
  std::atomic<bool> stopping{false};
  // A task that posts more while the owner is already stopping the queue.
  queue.post([&] {
    while (!stopping) std::this_thread::yield();
    // The worker is still inside this task, so stopped_ is false and all 50 posts are queued, even
    // if stop has begun; they run once this task returns.
    for (int i = 0; i < 50; ++i) queue.post([&] { ran += 1; });
  });
  std::thread stopper([&] {
    stopping = true;
    queue.stop();
  });
  stopper.join();
  // stop returns only after joining the worker, so the count is final.
  EXPECT_EQ(ran.load(), 50);
}

}  // namespace
}  // namespace vx
