/*
 * Spreads indexed work over a few threads that claim indices from a shared counter, and passes
 * files through a bounded queue to one writing thread.
 */
#include "portable/import_threads.h"

#include <algorithm>

#include "db/store_internal.h"

namespace vx::detail {

namespace {

constexpr unsigned kMaxWorkers = 4;

}  // namespace

void Workers::start(std::size_t n, std::function<void(std::size_t)> work) {
  work_ = std::move(work);
  next_ = 0;
  // hardware_concurrency() may return 0 when the count is unknown; the lower bound still gives one
  // worker.
  unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
  for (unsigned w = 0; w < count; ++w) {
    threads_.emplace_back([this, n] {
      // With n = 3, the claims 0, 1 and 2 run, and each thread ends on its first claim of 3 or
      // more.
      for (std::size_t k; (k = next_.fetch_add(1)) < n;) work_(k);
    });
  }
}

void Workers::wait() {
  for (std::thread& t : threads_) t.join();
  threads_.clear();
}

void FileWriter::add(std::string name, std::vector<uint8_t> bytes) {
  {
    // An empty queue admits a file of any size, so one above the limit cannot wait forever.
    std::unique_lock lock(mutex_);
    // The import waits for the disk rather than holding every file's bytes.
    room_.wait(lock, [&] { return queued_bytes_ < kMaxQueuedBytes || queue_.empty(); });
    queued_bytes_ += bytes.size();
    queue_.emplace_back(std::move(name), std::move(bytes));
  }
  wake_.notify_one();
}

Status FileWriter::finish() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  return result_;
}

void FileWriter::run() {
  while (true) {
    std::pair<std::string, std::vector<uint8_t>> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      if (queue_.empty()) return;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    // After a failure the loop still drains the queue, so a waiting add() gets its room. Only this
    // thread writes result_, and finish() reads it after the join.
    if (result_.ok()) result_ = guarded([&] { return files_.put(next.first, next.second); });
    {
      std::lock_guard lock(mutex_);
      queued_bytes_ -= next.second.size();
    }
    room_.notify_one();
  }
}

}  // namespace vx::detail
