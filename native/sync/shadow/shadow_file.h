#pragma once
// The shadow on disk: "sync-shadow.json", the whole shadow as one JSON object
// (the format every earlier version wrote and reads), and beside it the
// journal "sync-shadow.journal", to which each save after a small change
// appends one line with the entries that changed. The journal belongs to the
// file whose "journal" member names its generation; a save that would make it
// larger than the file writes the whole file again under a new generation and
// empties the journal.
//
// Each journal line is "{siphash of the text, 16 hex digits} {JSON text}\n".
// Reading stops at the first line that is cut short, fails its hash or names
// another generation, so a crash at any moment leaves the last shadow saved
// or the one being saved, never a mix.

#include <cstdint>
#include <filesystem>
#include <string>

#include "outcome.h"
#include "shadow.h"

namespace vexalune::sync {

class ShadowFile {
 public:
  struct Opened;
  // Reads the file and applies its journal; what Shadow::load describes.
  static Outcome<Opened> open(const std::filesystem::path& path);
  // A file whose contents are not known: the first save writes it whole.
  explicit ShadowFile(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& journal_path() const { return journal_path_; }
  // Writes what changed in `shadow` since the last save, nothing when
  // nothing did; "sync state: {reason}" on failure, after which the next
  // save writes the whole file. Every save ends with the bytes on the disk.
  Failure save(Shadow& shadow);

 private:
  Failure append(Shadow& shadow);
  Failure write_whole(Shadow& shadow);
  void mark_saved(Shadow& shadow);

  std::filesystem::path path_;
  std::filesystem::path journal_path_;
  // The files hold the shadow whose maps have these lineages, with the
  // changes since taken from the maps; else the next save writes all.
  bool known_ = false;
  uint64_t digests_lineage_ = 0;
  uint64_t seed_lineage_ = 0;
  uint64_t waiting_lineage_ = 0;
  int64_t token_ = 0;
  bool seed_taken_ = false;
  std::string generation_;
  // The journal ends after its last whole line, at this size.
  uint64_t journal_bytes_ = 0;
  uint64_t file_bytes_ = 0;
};

struct ShadowFile::Opened {
  Shadow shadow;
  ShadowFile file;
};

}  // namespace vexalune::sync
