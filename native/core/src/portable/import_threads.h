#pragma once

// The threads an import runs beside its writer: a pool that runs one piece
// of work for each index, and a thread that writes the attachment files.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db/staged_files.h"
#include "vx/error.h"

namespace vx::detail {

// Runs work(k) for every k in [0, n) on worker threads, each k once; wait()
// returns when all are done.
class Workers {
 public:
  Workers() = default;
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { wait(); }

  void start(std::size_t n, std::function<void(std::size_t)> work);
  void wait();

 private:
  std::function<void(std::size_t)> work_;
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> threads_;
};

// Writes attachment files, in the order given, on a thread of its own while
// the import goes on, holding a bounded amount of bytes; finish() waits for
// the last and gives the first failure, after which nothing more is written.
class FileWriter {
 public:
  explicit FileWriter(StagedFiles& files) : files_(files), thread_([this] { run(); }) {}
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter() { (void)finish(); }

  void add(std::string name, std::vector<uint8_t> bytes);
  Status finish();

 private:
  void run();

  // The bytes queued at most before add() waits.
  static constexpr std::size_t kMaxQueuedBytes = 64 * 1024 * 1024;

  StagedFiles& files_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable room_;
  std::size_t queued_bytes_ = 0;
  std::deque<std::pair<std::string, std::vector<uint8_t>>> queue_;
  bool closed_ = false;
  Status result_;
  std::thread thread_;
};

}  // namespace vx::detail
