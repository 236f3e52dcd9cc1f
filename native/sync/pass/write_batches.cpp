/*
 * Groups a pass's note writes into one database batch and keeps what is needed to undo their
 * effect on the shadow and the report. before_write must run ahead of both the write and the
 * shadow change that follows it. commit forgets the kept entries, while roll_back puts them back.
 */
#include "write_batches.h"

namespace vexalune::sync {

WriteBatches::~WriteBatches() {
  if (batch_) roll_back();
}

void WriteBatches::before_write(const std::string& key) {
  if (!batch_) {
    vx::Result<vx::WriteBatch> opened = db_.begin_batch();
    if (!opened.ok()) throw PassStopped{opened.error().message};
    batch_.emplace(std::move(*opened));
    applied_before_ = report_.applied;
  }
  // Counts writes, not keys: one key written twice adds two towards kMaxWrites, though before_
  // keeps only its first entry.
  ++writes_;
  if (before_.contains(key)) return;
  auto it = shadow_.digests.find(key);
  before_.emplace(
      key, it == shadow_.digests.end() ? std::nullopt : std::optional<std::string>(it->second));
}

void WriteBatches::commit() {
  if (!batch_) return;
  vx::Status s = batch_->commit();
  if (!s.ok()) {
    roll_back();
    throw PassStopped{s.error().message};
  }
  batch_.reset();
  before_.clear();
  writes_ = 0;
}

void WriteBatches::commit_if_due() {
  if (!batch_) return;
  if (writes_ >= kMaxWrites) commit();
}

void WriteBatches::roll_back() {
  if (!batch_) return;
  batch_.reset();
  for (const auto& [key, was] : before_) {
    if (was) {
      shadow_.digests[key] = *was;
    } else {
      shadow_.digests.erase(key);
    }
  }
  // The batch's notes were counted as they were written.
  report_.applied = applied_before_;
  before_.clear();
  writes_ = 0;
}

}  // namespace vexalune::sync
