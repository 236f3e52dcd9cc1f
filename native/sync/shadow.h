#pragma once
// The engine's memory of what it last exchanged with the cloud, kept in
// "sync-shadow.json" across restarts. Owned by the sync thread alone.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "outcome.h"

namespace vx {
class Database;
}

namespace vexalune::sync {

// Record key -> digest. Its stamp changes with every change made through
// it, and a copy keeps it: two maps with one stamp hold the same entries, so
// an unchanged map is told apart without comparing 100 000 entries. Only the
// changes below are made to it.
class DigestMap : public std::map<std::string, std::string, std::less<>> {
  using Base = std::map<std::string, std::string, std::less<>>;

 public:
  DigestMap() = default;
  DigestMap(std::initializer_list<value_type> entries) : Base(entries), stamp_(next_stamp()) {}
  DigestMap(const DigestMap&) = default;
  DigestMap(DigestMap&& other) noexcept : Base(std::move(other)), stamp_(other.stamp_) {
    other.stamp_ = next_stamp();
  }
  DigestMap& operator=(const DigestMap&) = default;
  DigestMap& operator=(DigestMap&& other) noexcept {
    Base::operator=(std::move(other));
    stamp_ = other.stamp_;
    other.stamp_ = next_stamp();
    return *this;
  }
  DigestMap& operator=(std::initializer_list<value_type> entries) {
    Base::operator=(entries);
    stamp_ = next_stamp();
    return *this;
  }
  bool operator==(const DigestMap& other) const {
    return static_cast<const Base&>(*this) == static_cast<const Base&>(other);
  }

  std::string& operator[](const std::string& key) {
    stamp_ = next_stamp();
    return Base::operator[](key);
  }
  size_type erase(const std::string& key) {
    stamp_ = next_stamp();
    return Base::erase(key);
  }
  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    stamp_ = next_stamp();
    return Base::emplace(std::forward<Args>(args)...);
  }

  // 0 for a map made empty and never changed.
  uint64_t stamp() const { return stamp_; }

 private:
  static uint64_t next_stamp();
  uint64_t stamp_ = 0;
};

class Shadow {
 public:
  // The token to fetch from next time.
  int64_t token = 0;
  // Record key -> digest when last pushed or applied ("present" for an
  // attachment), in ascending byte order of the keys.
  DigestMap digests;
  // Record key -> digest of the untouched demo rows, taken once.
  DigestMap seed_baseline;
  bool seed_baseline_taken = false;

  // A missing file gives the empty shadow; an unreadable or malformed one
  // "sync state {path}: {reason}" or "sync state {path} is unreadable: {reason}".
  static Outcome<Shadow> load(const std::filesystem::path& path);
  // Parses the file's text; the error is the reason alone.
  static Outcome<Shadow> parse(std::string_view text);

  // Compact JSON: token, digests, seedBaseline, seedBaselineTaken.
  std::string to_json_text() const;
  // Writes "{path}.tmp" (extension replaced by "json.tmp"), flushes it to
  // disk and renames it over `path`; "sync state: {reason}" on failure.
  Failure save(const std::filesystem::path& path) const;

  // True when the digest matches the entry under `key` in `digests` or in
  // the seed baseline.
  bool unchanged(const std::string& key, std::string_view digest) const;
  bool exchanged(const std::string& key) const { return digests.count(key) != 0; }

  // Records the digests of the demo rows still as the store created them;
  // the error is the store's message.
  Failure take_seed_baseline(vx::Database& db);

  bool operator==(const Shadow&) const = default;
};

// The shadow file and what it holds: a save that would write the same
// shadow again writes nothing, so an idle cycle costs no rewrite of every
// digest.
// True when both shadows hold the same, known without comparing entries.
inline bool same_stamps(const Shadow& a, const Shadow& b) {
  return a.token == b.token && a.seed_baseline_taken == b.seed_baseline_taken &&
         a.digests.stamp() == b.digests.stamp() &&
         a.seed_baseline.stamp() == b.seed_baseline.stamp();
}

class ShadowFile {
 public:
  // `on_disk` is what the file holds now, none when there is no file.
  ShadowFile(std::filesystem::path path, std::optional<Shadow> on_disk)
      : path_(std::move(path)), written_(std::move(on_disk)) {}

  const std::filesystem::path& path() const { return path_; }
  // Shadow::save when `shadow` differs from what was last written. A shadow
  // untouched since then is known by its maps' stamps, without comparing.
  Failure save(const Shadow& shadow);

 private:
  std::filesystem::path path_;
  std::optional<Shadow> written_;
};

}  // namespace vexalune::sync
