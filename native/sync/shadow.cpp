/*
 * Keeps the sync memory in one JSON file and decides when that file must be rewritten. Loading
 * reads the whole text and parses it into a Shadow; saving writes a temporary file, flushes it and
 * renames it over the old one. ShadowFile stands before the save and compares stamps first, then
 * contents, to skip needless writes. The seed baseline is computed from the store's rows and lets
 * untouched demo records count as unchanged.
 */
#include "shadow.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sync_records.h"
#include "vx/database.h"
#include "vx/json.h"
#include "vx/record_reader.h"

namespace vexalune::sync {

// Counts up before returning, so the first stamp is 1 and 0 stays with maps never changed. All
// maps draw on this one counter, so two maps changed apart from each other get different stamps
// even when their entries are equal.
uint64_t DigestMap::next_stamp() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

namespace {

// The fixed ids the store gives the demo library, folders and notes alike.
constexpr std::array<std::string_view, 16> kSeedIds = {
    "inbox",
    "seed-note-1",
    "seed-note-2",
    "seed-note-3",
    "seed-note-4",
    "seed-note-5",
    "seed-note-6",
    "seed-folder-work",
    "seed-folder-ideas",
    "seed-folder-design",
    "seed-folder-product",
    "seed-folder-products",
    "seed-folder-vexalune",
    "seed-folder-research",
    "seed-folder-tessarine",
    "seed-folder-engineering",
};

bool is_seed_id(std::string_view id) {
  return std::find(kSeedIds.begin(), kSeedIds.end(), id) != kSeedIds.end();
}

// Fills a local map first, so a value that is not a string leaves `out` as it was.
Failure read_map(const vx::Json& v, DigestMap& out) {
  if (!v.is_object()) return vx::reader::invalid_type(v, "a map");
  DigestMap m;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!it.value().is_string()) return vx::reader::invalid_type(it.value(), "a string");
    m.emplace(it.key(), it.value().get<std::string>());
  }
  out = std::move(m);
  return std::nullopt;
}

vx::Json sorted_map(const DigestMap& m) {
  vx::Json out = vx::Json::object();
  for (const auto& [key, value] : m) out[key] = value;
  return out;
}

std::string errno_text(int err) {
  return std::strerror(err);
}

// Writes all bytes to a new file and flushes them to the disk.
Failure write_durably(const std::filesystem::path& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wbe");
  if (f == nullptr) return errno_text(errno);
  // The order matters: fwrite may leave bytes in the stdio buffer, fflush hands them to the
  // system, and fsync sends them on to the disk. The first step that fails stops the rest.
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 &&
            ::fsync(::fileno(f)) == 0;
  // Kept before fclose, which may overwrite errno. fclose runs in either case, but its own error
  // is reported only when the steps before it succeeded.
  int err = errno;
  if (std::fclose(f) != 0 && ok) return errno_text(errno);
  if (!ok) return errno_text(err);
  return std::nullopt;
}

// Makes the rename itself survive a power loss.
void sync_directory(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

// An absent member keeps its default, so {} parses to the empty shadow; members with other names
// are ignored.
Outcome<Shadow> Shadow::parse(std::string_view text) {
  vx::JsonParse parsed = vx::parse_json(text);
  if (auto* e = std::get_if<vx::JsonParseError>(&parsed)) return Outcome<Shadow>::fail(e->message);
  if (vx::has_duplicate_keys(text)) return Outcome<Shadow>::fail("duplicate field in an object");
  const vx::Json& v = std::get<vx::Json>(parsed);
  if (!v.is_object()) return Outcome<Shadow>::fail(vx::reader::invalid_type(v, "struct Shadow"));
  Shadow s;
  if (auto it = v.find("token"); it != v.end()) {
    if (auto e = vx::reader::read_value(*it, s.token)) return Outcome<Shadow>::fail("token: " + *e);
  }
  if (auto it = v.find("digests"); it != v.end()) {
    if (auto e = read_map(*it, s.digests)) return Outcome<Shadow>::fail("digests: " + *e);
  }
  if (auto it = v.find("seedBaseline"); it != v.end()) {
    if (auto e = read_map(*it, s.seed_baseline)) {
      return Outcome<Shadow>::fail("seedBaseline: " + *e);
    }
  }
  if (auto it = v.find("seedBaselineTaken"); it != v.end()) {
    if (auto e = vx::reader::read_value(*it, s.seed_baseline_taken)) {
      return Outcome<Shadow>::fail("seedBaselineTaken: " + *e);
    }
  }
  return s;
}

Outcome<Shadow> Shadow::load(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file counts as a first start. Other errors, such as a denied permission, must
    // fail, or the engine would go on as if nothing had been exchanged.
    if (errno == ENOENT) return Shadow{};
    return Outcome<Shadow>::fail("sync state " + path.string() + ": " + errno_text(errno));
  }
  std::string text;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Outcome<Shadow>::fail("sync state " + path.string() + ": " + errno_text(err));
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  Outcome<Shadow> parsed = parse(text);
  if (!parsed.ok()) {
    return Outcome<Shadow>::fail("sync state " + path.string() +
                                 " is unreadable: " + parsed.error());
  }
  return parsed;
}

std::string Shadow::to_json_text() const {
  // The ordered form keeps the members in the order they are added here.
  vx::OrderedJson out = vx::OrderedJson::object();
  out["token"] = token;
  out["digests"] = sorted_map(digests);
  out["seedBaseline"] = sorted_map(seed_baseline);
  out["seedBaselineTaken"] = seed_baseline_taken;
  return vx::dump_compact(out);
}

Failure Shadow::save(const std::filesystem::path& path) const {
  std::filesystem::path tmp = path;
  // "sync-shadow.json" gives "sync-shadow.json.tmp" in the same directory, so the rename replaces
  // the target in one step instead of copying between file systems.
  tmp.replace_extension("json.tmp");
  if (Failure e = write_durably(tmp, to_json_text())) return "sync state: " + *e;
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) return "sync state: " + ec.message();
  sync_directory(path.parent_path());
  return std::nullopt;
}

Failure ShadowFile::save(const Shadow& shadow) {
  if (written_ && same_stamps(shadow, *written_)) return std::nullopt;
  // Stamps can differ while the entries do not: setting a key to the value it already holds moves
  // the stamp, say from 7 to 8, and leaves the map equal. Nothing is written then. A failed write
  // leaves `written_` alone, so the next save tries again.
  if (!written_ || !(shadow == *written_)) {
    if (Failure e = shadow.save(path_)) return e;
  }
  // Also when only touched: the next save of the same shadow is decided by
  // the stamps alone.
  written_ = shadow;
  return std::nullopt;
}

bool Shadow::unchanged(const std::string& key, std::string_view digest) const {
  if (auto it = digests.find(key); it != digests.end() && it->second == digest) return true;
  auto it = seed_baseline.find(key);
  return it != seed_baseline.end() && it->second == digest;
}

Failure Shadow::take_seed_baseline(vx::Database& db) {
  // Only the rows under the fixed ids count: they are read alone, not the
  // whole library.
  vx::Result<std::vector<vx::Folder>> folders = db.list_folders();
  if (!folders.ok()) return folders.error().message;
  // Gathered apart from the shadow, so a store error further down returns with the baseline and
  // its flag as they were.
  DigestMap taken;
  for (const vx::Folder& f : *folders) {
    if (is_seed_id(f.id) && f.created_at == f.updated_at) {
      taken[record_key(kFolderType, f.id)] = digest(folder_fields(f));
    }
  }
  for (std::string_view id : kSeedIds) {
    vx::Result<std::optional<vx::Note>> note = db.get_note(id);
    if (!note.ok()) return note.error().message;
    // A note must still be at its first revision, where a folder is judged by its two times. Ids
    // that belong to folders find no note and are skipped.
    if (!note->has_value() || (*note)->revision != 1) continue;
    vx::Result<std::vector<std::string>> linked = db.note_attachment_ids(id);
    if (!linked.ok()) return linked.error().message;
    if (!linked->empty()) continue;
    taken[record_key(kNoteType, std::string(id))] = digest(note_fields(local_note(**note, {})));
  }
  for (auto& [key, value] : taken) seed_baseline[key] = std::move(value);
  seed_baseline_taken = true;
  return std::nullopt;
}

}  // namespace vexalune::sync
