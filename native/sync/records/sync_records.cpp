#include "sync_records.h"

#include <cstdio>

#include "siphash.h"

namespace vexalune::sync {

namespace {

vx::Json wire_value(const std::string& v) {
  return vx::Json(v);
}
vx::Json wire_value(int64_t v) {
  return vx::Json(v);
}
template <class T>
vx::Json wire_value(const std::optional<T>& v) {
  return v ? vx::Json(*v) : vx::Json(nullptr);
}
vx::Json wire_value(const vx::Json& document) {
  return canonical_text(document);
}
// Ids in ascending order, so that the order of a note's links changes
// nothing.
vx::Json wire_value(const std::vector<std::string>& ids) {
  std::vector<std::string> sorted = ids;
  std::stable_sort(sorted.begin(), sorted.end());
  return canonical_text(vx::Json(sorted));
}

// Sets each field visited in the map; every field is written, a none as null.
struct FieldMapWriter {
  FieldMap& map;
  template <class T>
  void operator()(std::string_view key, const T& value, vx::FieldRule = vx::FieldRule::Plain) {
    map[std::string(key)] = wire_value(value);
  }
};

}  // namespace

std::string record_key(std::string_view type, std::string_view id) {
  std::string key;
  key.reserve(type.size() + 1 + id.size());
  key.append(type).append("/").append(id);
  return key;
}

std::string canonical_text(const vx::Json& value) {
  return vx::dump_compact(value);
}

std::string digest(const FieldMap& fields) {
  std::string bytes = canonical_text(fields);
  bytes.push_back(static_cast<char>(0xff));
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(siphash13(bytes)));
  return std::string(hex, 16);
}

FieldMap folder_fields(const vx::Folder& folder) {
  FieldMap m = vx::Json::object();
  vx::visit_fields(folder, FieldMapWriter{m});
  return m;
}

FieldMap note_fields(const vx::RemoteNote& note) {
  FieldMap m = vx::Json::object();
  visit_note_wire_fields(note, FieldMapWriter{m});
  return m;
}

FieldMap attachment_fields(const vx::Attachment& attachment,
                           const std::filesystem::path& asset_path) {
  FieldMap m = vx::Json::object();
  // Invalid UTF-8 in the path is replaced when the map is written.
  const std::string path = asset_path.string();
  visit_attachment_wire_fields(attachment, path, FieldMapWriter{m});
  return m;
}

bool attachment_record_whole(const vx::Json& fields) {
  if (!fields.is_object()) return false;
  // The map of an attachment without a checksum: the fields every one has.
  static const FieldMap always = attachment_fields(vx::Attachment{}, {});
  for (auto it = always.begin(); it != always.end(); ++it) {
    if (!fields.contains(it.key())) return false;
  }
  return true;
}

vx::RemoteNote local_note(const vx::Note& note, std::vector<std::string> attachment_ids) {
  vx::RemoteNote r;
  visit_note_shared_fields([](std::string_view, auto& to, const auto& from) { to = from; }, r,
                           note);
  r.content = note.content;
  r.attachment_ids = std::move(attachment_ids);
  return r;
}

}  // namespace vexalune::sync
