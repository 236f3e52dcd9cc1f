#pragma once
// A serial queue: one worker thread, owned by the queue and joined when it
// stops, runs the tasks it is given one after another in the order they
// arrive. The store worker of the shell and every background task of the
// bridge run on one.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace vx {

class SerialQueue {
 public:
  SerialQueue();
  // Stops the queue: what is still queued runs first.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Queues a task; it must not throw. Once the queue has stopped, the task
  // runs at once on the caller's thread, so that nothing given is dropped.
  void post(std::function<void()> task);

  // Runs the block on the queue and waits for it; its value or exception
  // comes back. Must not be called from a task of this queue.
  template <class F>
  auto sync(F&& block) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    std::packaged_task<R()> task(std::forward<F>(block));
    std::future<R> done = task.get_future();
    post([&task] { task(); });
    return done.get();
  }

  // Runs every queued task, then joins the thread. Safe to call twice; must
  // not be called from a task of this queue.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  bool stopped_ = false;
  std::thread worker_;
};

}  // namespace vx
