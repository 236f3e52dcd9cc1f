/*
 * Keeps the digests together with a record of what each changed key held at the last save.
 * operator[], erase and emplace call note_change, and changes compares those old values with the
 * present ones. Replacing the whole map gives it another lineage, since before_ then no longer
 * tells how it differs from the saved entries.
 */
#include "digest_map.h"

#include <atomic>
#include <stdexcept>

namespace vexalune::sync {

uint64_t DigestMap::next_lineage() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

// The saved state moves along with the entries, so the lineage does too. The source gets a new
// one, or two maps would claim the same saved entries.
DigestMap::DigestMap(DigestMap&& other) noexcept
    : entries_(std::move(other.entries_)),
      before_(std::move(other.before_)),
      lineage_(other.lineage_) {
  other.entries_.clear();
  other.before_.clear();
  other.lineage_ = next_lineage();
}

DigestMap& DigestMap::operator=(const DigestMap& other) {
  if (this == &other) return *this;
  entries_ = other.entries_;
  before_.clear();
  lineage_ = next_lineage();
  return *this;
}

DigestMap& DigestMap::operator=(DigestMap&& other) noexcept {
  if (this == &other) return *this;
  entries_ = std::move(other.entries_);
  before_ = std::move(other.before_);
  lineage_ = other.lineage_;
  other.entries_.clear();
  other.before_.clear();
  other.lineage_ = next_lineage();
  return *this;
}

DigestMap& DigestMap::operator=(std::initializer_list<value_type> entries) {
  entries_ = entries;
  before_.clear();
  lineage_ = next_lineage();
  return *this;
}

const std::string& DigestMap::at(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) throw std::out_of_range("no digest under " + std::string(key));
  return it->second;
}

void DigestMap::note_change(const std::string& key, const std::string* was) {
  if (before_.find(key) != before_.end()) return;
  before_.emplace(key, was == nullptr ? std::nullopt : std::optional<std::string>(*was));
}

std::string& DigestMap::operator[](const std::string& key) {
  auto [it, added] = entries_.try_emplace(key);
  // Runs before the caller can assign through the reference, while the old value is still there.
  // Do not hold that reference across a save: a later write through it would go unnoted.
  note_change(key, added ? nullptr : &it->second);
  return it->second;
}

DigestMap::size_type DigestMap::erase(const std::string& key) {
  auto it = entries_.find(key);
  if (it == entries_.end()) return 0;
  note_change(key, &it->second);
  entries_.erase(it);
  return 1;
}

std::pair<DigestMap::const_iterator, bool> DigestMap::emplace(std::string key, std::string value) {
  auto [it, added] = entries_.try_emplace(std::move(key), std::move(value));
  if (added) note_change(it->first, nullptr);
  return {it, added};
}

std::vector<DigestMap::Change> DigestMap::changes() const {
  std::vector<Change> out;
  for (const auto& [key, was] : before_) {
    auto now = entries_.find(key);
    const std::string* value = now == entries_.end() ? nullptr : &now->second;
    // A key set back to its old value, or added and erased again, is no change.
    bool same = value == nullptr ? !was.has_value() : was.has_value() && *was == *value;
    if (!same) out.push_back({key, value});
  }
  return out;
}

}  // namespace vexalune::sync
