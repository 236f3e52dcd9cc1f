#pragma once

// Attachment files written as part of a transaction. Each file goes to a
// temporary name in the attachments directory, is flushed to disk and is
// moved into place, never over a file already there; the directory is
// flushed before the transaction commits, so a committed row never names a
// short or missing file. Unless the transaction commits, every file put
// here is removed again.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "vx/error.h"

namespace vx::detail {

class Transaction;

class StagedFiles {
 public:
  explicit StagedFiles(std::filesystem::path dir) : dir_(std::move(dir)) {}
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  // Removes the files put, unless commit() succeeded.
  ~StagedFiles();

  // Writes the bytes to a temporary file, flushes it and moves it to
  // `name`; an existing file of that name is kept and the put refused.
  Status put(std::string_view name, std::span<const uint8_t> bytes);
  // Flushes the directory, then commits `tx`; the files stay only when the
  // commit succeeds.
  Status commit(Transaction& tx);

 private:
  std::filesystem::path dir_;
  std::vector<std::filesystem::path> placed_;
  bool kept_ = false;
};

// True when something, even a broken link, is at `path` (or it cannot be
// told).
bool file_exists(const std::filesystem::path& path);

// True for a name the store uses only for a file still being written.
bool is_temporary_name(std::string_view name);

}  // namespace vx::detail
