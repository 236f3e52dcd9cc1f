#pragma once
// Record key -> digest, in ascending byte order of the keys. Every change goes
// through the members below, which keep each changed entry's value as it was
// at the last save, so that the shadow file writes only what changed.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexalune::sync {

class DigestMap {
  using Map = std::map<std::string, std::string, std::less<>>;

 public:
  using value_type = Map::value_type;
  using const_iterator = Map::const_iterator;
  using size_type = Map::size_type;

  DigestMap() = default;
  DigestMap(std::initializer_list<value_type> entries) : entries_(entries) {}
  // A copy or an assigned map is not what any file holds: its lineage is new.
  DigestMap(const DigestMap& other) : entries_(other.entries_) {}
  DigestMap(DigestMap&& other) noexcept;
  DigestMap& operator=(const DigestMap& other);
  DigestMap& operator=(DigestMap&& other) noexcept;
  DigestMap& operator=(std::initializer_list<value_type> entries);
  bool operator==(const DigestMap& other) const { return entries_ == other.entries_; }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  size_type size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  template <class K>
  const_iterator find(const K& key) const {
    return entries_.find(key);
  }
  template <class K>
  const_iterator lower_bound(const K& key) const {
    return entries_.lower_bound(key);
  }
  template <class K>
  size_type count(const K& key) const {
    return entries_.count(key);
  }
  const std::string& at(std::string_view key) const;

  std::string& operator[](const std::string& key);
  size_type erase(const std::string& key);
  std::pair<const_iterator, bool> emplace(std::string key, std::string value);

  // One entry's change since the last save: its value now, none when gone.
  struct Change {
    std::string_view key;
    const std::string* value;
  };

 private:
  friend class ShadowFile;
  static uint64_t next_lineage();
  // Keeps the entry's value from before its first change since the save:
  // `was` is the entry, or none when there is none.
  void note_change(const std::string& key, const std::string* was);
  // The entries whose value differs from the one at the last save.
  std::vector<Change> changes() const;
  void mark_saved() { before_.clear(); }
  uint64_t lineage() const { return lineage_; }

  Map entries_;
  // Hashed: a change costs one lookup in the ordered entries, as in a
  // plain map, and one here.
  std::unordered_map<std::string, std::optional<std::string>> before_;
  // Changes only when the map is replaced whole: the saved entries and
  // before_ describe this map only while it stays the same.
  uint64_t lineage_ = next_lineage();
};

}  // namespace vexalune::sync
