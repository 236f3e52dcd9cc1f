#pragma once
// A serial queue: one worker thread runs submitted blocks one after another,
// in the order they arrive. The bridge keeps all its state behind one.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <type_traits>

namespace vx::bridge {

class SerialQueue {
 public:
  SerialQueue();
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Runs the block on the queue and waits for it; its value or exception
  // comes back. Must not be called from a block on this queue.
  template <class F>
  auto sync(F&& block) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    std::packaged_task<R()> task(std::forward<F>(block));
    std::future<R> done = task.get_future();
    submit([&task] { task(); });
    return done.get();
  }

 private:
  void submit(std::function<void()> block);
  void run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> blocks_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace vx::bridge
