/*
 * Callers and the worker meet at one mutex: post appends, run takes from the front and executes
 * with the lock released, and stop lets run empty the deque before it joins.
 */
#include "vx/serial_queue.h"

namespace vx {

// worker_ is declared last, so the mutex, condition and flags exist before the thread uses them.
SerialQueue::SerialQueue() : worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  stop();
}

void SerialQueue::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      tasks_.push_back(std::move(task));
      wake_.notify_one();
      return;
    }
  }
  task();
}

void SerialQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    wake_.notify_one();
  }
  if (worker_.joinable()) worker_.join();
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    if (tasks_.empty()) {
      // Set under the lock that saw the deque empty, so a racing post is either drained or runs on
      // its caller.
      stopped_ = true;
      return;
    }
    std::function<void()> task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // a task's captures go before the next one starts
    lock.lock();
  }
}

}  // namespace vx
