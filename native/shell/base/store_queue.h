#pragma once
// One worker thread that runs the store commands one at a time, in the order
// they arrived, so that no command of the library ever runs on the GTK
// thread and no later command overtakes an earlier one.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vexalune::shell {

class StoreQueue {
 public:
  StoreQueue();
  // Runs what is still queued, then ends the thread.
  ~StoreQueue();
  StoreQueue(const StoreQueue&) = delete;
  StoreQueue& operator=(const StoreQueue&) = delete;

  void push(std::function<void()> task);
  // Runs every queued task and ends the thread; later pushes run at once on
  // the caller's thread. Safe to call twice.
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

}  // namespace vexalune::shell
