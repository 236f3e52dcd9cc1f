#pragma once
// The data directory's one owner process: an exclusive lock on the file
// "vexalune.lock" inside the directory, taken before the library is opened
// and held until the process ends.

#include <filesystem>
#include <string>

namespace vexalune::shell {

inline constexpr const char* kLockFileName = "vexalune.lock";

class DataDirLock {
 public:
  enum class Outcome {
    // This process owns the directory.
    Owned,
    // Another process holds the lock.
    HeldElsewhere,
    // The lock could not be taken at all (see `error()`).
    Failed,
  };

  // Creates the directory when it is missing, then tries the lock without
  // waiting.
  static DataDirLock acquire(const std::filesystem::path& data_dir);

  DataDirLock(DataDirLock&& other) noexcept;
  DataDirLock& operator=(DataDirLock&&) = delete;
  DataDirLock(const DataDirLock&) = delete;
  DataDirLock& operator=(const DataDirLock&) = delete;
  // Releases the lock.
  ~DataDirLock();

  Outcome outcome() const { return outcome_; }
  // The system's text when the outcome is Failed.
  const std::string& error() const { return error_; }

 private:
  DataDirLock(int fd, Outcome outcome, std::string error)
      : fd_(fd), outcome_(outcome), error_(std::move(error)) {}

  int fd_ = -1;
  Outcome outcome_;
  std::string error_;
};

// "Vexalune is already running with the library in {data directory}"
std::string already_running_text(const std::filesystem::path& data_dir);

}  // namespace vexalune::shell
