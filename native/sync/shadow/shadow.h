#pragma once
// The engine's memory of what it last exchanged with the cloud, kept in
// "sync-shadow.json" (and its journal, shadow_file.h) across restarts. Owned
// by the sync thread alone.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "digest_map.h"
#include "outcome.h"

namespace vx {
class Database;
}

namespace vexalune::sync {

class Shadow {
 public:
  // The token to fetch from next time.
  int64_t token = 0;
  // Record key -> digest when last pushed or applied ("present" for an
  // attachment), in ascending byte order of the keys.
  DigestMap digests;
  // Record key -> digest of the untouched demo rows, taken once.
  DigestMap seed_baseline;
  // Record key -> digest of the folder or note record as received, for the
  // records that the store holds otherwise (a link to an attachment not
  // here yet, a parent or a folder missing): they are applied again once an
  // answer brings what they wait for.
  DigestMap waiting;
  bool seed_baseline_taken = false;

  // The file with its journal applied (ShadowFile::open). A missing file
  // gives the empty shadow; an unreadable or malformed one "sync state
  // {path}: {reason}" or "sync state {path} is unreadable: {reason}".
  static Outcome<Shadow> load(const std::filesystem::path& path);
  // Parses the file's text; the error is the reason alone.
  static Outcome<Shadow> parse(std::string_view text);

  // Compact JSON: token, digests, seedBaseline, seedBaselineTaken, and
  // waiting when any record waits.
  std::string to_json_text() const;

  // True when the digest matches the entry under `key` in `digests` or in
  // the seed baseline.
  bool unchanged(const std::string& key, std::string_view digest) const;
  bool exchanged(const std::string& key) const { return digests.count(key) != 0; }

  // Records the digests of the demo rows still as the store created them;
  // the error is the store's message.
  Failure take_seed_baseline(vx::Database& db);

  bool operator==(const Shadow&) const = default;
};

}  // namespace vexalune::sync
