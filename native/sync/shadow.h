#pragma once
// The engine's memory of what it last exchanged with the cloud, kept in
// "sync-shadow.json" across restarts. Owned by the sync thread alone.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "outcome.h"

namespace vx {
class Database;
}

namespace vexalune::sync {

using DigestMap = std::map<std::string, std::string, std::less<>>;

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
class ShadowFile {
 public:
  // `on_disk` is what the file holds now, none when there is no file.
  ShadowFile(std::filesystem::path path, std::optional<Shadow> on_disk)
      : path_(std::move(path)), written_(std::move(on_disk)) {}

  const std::filesystem::path& path() const { return path_; }
  // Shadow::save when `shadow` differs from what was last written.
  Failure save(const Shadow& shadow);

 private:
  std::filesystem::path path_;
  std::optional<Shadow> written_;
};

}  // namespace vexalune::sync
