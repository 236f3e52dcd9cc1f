/*
 * Turns a Shadow into JSON text and back, and tells whether a record's digest is already known.
 * ShadowFile does the file work: it calls parse on the text it has read and to_json_text when it
 * writes the file whole. take_seed_baseline adds the digests of untouched demo rows, which
 * unchanged then consults beside those of exchanged records. The waiting map is only carried to
 * and from the text here; unchanged does not look at it.
 */
#include "shadow.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "sync_records.h"
#include "vx/database.h"
#include "vx/json.h"
#include "vx/record_reader.h"

namespace vexalune::sync {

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

// Key and value each pass through the JSON writer, which adds the quotes and escapes. An empty map
// gives {}; a key "Note/a" with the value "present" gives {"Note/a":"present"}.
void append_map(std::string& out, const DigestMap& m) {
  out += '{';
  bool first = true;
  for (const auto& [key, value] : m) {
    if (!first) out += ',';
    first = false;
    out += vx::dump_compact(vx::Json(key));
    out += ':';
    out += vx::dump_compact(vx::Json(value));
  }
  out += '}';
}

}  // namespace

// Members not named here are passed over, which lets the same text carry the "journal" member that
// ShadowFile adds and reads itself.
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
  // to_json_text leaves this member out when no record waits, so its absence is normal and means
  // an empty map.
  if (auto it = v.find("waiting"); it != v.end()) {
    if (auto e = read_map(*it, s.waiting)) return Outcome<Shadow>::fail("waiting: " + *e);
  }
  if (auto it = v.find("seedBaselineTaken"); it != v.end()) {
    if (auto e = vx::reader::read_value(*it, s.seed_baseline_taken)) {
      return Outcome<Shadow>::fail("seedBaselineTaken: " + *e);
    }
  }
  return s;
}

std::string Shadow::to_json_text() const {
  // Each string goes through the JSON writer alone: no value of the whole
  // map is built.
  std::string out = "{\"token\":" + std::to_string(token) + ",\"digests\":";
  append_map(out, digests);
  out += ",\"seedBaseline\":";
  append_map(out, seed_baseline);
  out += seed_baseline_taken ? ",\"seedBaselineTaken\":true" : ",\"seedBaselineTaken\":false";
  if (!waiting.empty()) {
    out += ",\"waiting\":";
    append_map(out, waiting);
  }
  // This brace must stay the last character: ShadowFile::write_whole removes it with pop_back,
  // adds the "journal" member and closes the object again.
  out += '}';
  return out;
}

bool Shadow::unchanged(const std::string& key, std::string_view digest) const {
  if (auto it = digests.find(key); it != digests.end() && it->second == digest) return true;
  // Also reached when `digests` holds the key with another digest: a match in either map is
  // enough.
  auto it = seed_baseline.find(key);
  return it != seed_baseline.end() && it->second == digest;
}

Failure Shadow::take_seed_baseline(vx::Database& db) {
  // Only the rows under the fixed ids count: they are read alone, not the
  // whole library.
  vx::Result<std::vector<vx::Folder>> folders = db.list_folders();
  if (!folders.ok()) return folders.error().message;
  // Nothing enters seed_baseline until the store reads have all succeeded; an early return leaves
  // the shadow as it was.
  std::map<std::string, std::string> taken;
  for (const vx::Folder& f : *folders) {
    if (is_seed_id(f.id) && f.created_at == f.updated_at) {
      taken[record_key(kFolderType, f.id)] = digest(folder_fields(f));
    }
  }
  for (std::string_view id : kSeedIds) {
    vx::Result<std::optional<vx::Note>> note = db.get_note(id);
    if (!note.ok()) return note.error().message;
    if (!note->has_value() || (*note)->revision != 1) continue;
    vx::Result<std::vector<std::string>> linked = db.note_attachment_ids(id);
    if (!linked.ok()) return linked.error().message;
    // Past this check the note has no attachments, so the empty id list given to local_note below
    // matches the store.
    if (!linked->empty()) continue;
    taken[record_key(kNoteType, std::string(id))] = digest(note_fields(local_note(**note, {})));
  }
  // Merges: an entry under the same key is replaced, others stay. The flag is set even when no row
  // qualified.
  for (auto& [key, value] : taken) seed_baseline[key] = std::move(value);
  seed_baseline_taken = true;
  return std::nullopt;
}

}  // namespace vexalune::sync
