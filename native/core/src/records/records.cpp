#include "vx/records.h"

#include <array>
#include <span>

#include "vx/record_fields.h"

namespace vx {

namespace {

template <class T>
ReadResult<T> read_as(const Json& v) {
  T out{};
  if (reader::Error e = read_value(v, out)) return ReadResult<T>::failure(std::move(*e));
  return out;
}

constexpr std::string_view kScopeKinds =
    "expected one of `all`, `inbox`, `archive`, `trash`, `folder`";

reader::Error scope_kind(const Json& v, NoteScopeKind& out) {
  if (!v.is_string()) return reader::invalid_type(v, "variant identifier");
  const std::string& kind = v.get_ref<const std::string&>();
  if (kind == "all") {
    out = NoteScopeKind::All;
  } else if (kind == "inbox") {
    out = NoteScopeKind::Inbox;
  } else if (kind == "archive") {
    out = NoteScopeKind::Archive;
  } else if (kind == "trash") {
    out = NoteScopeKind::Trash;
  } else if (kind == "folder") {
    out = NoteScopeKind::Folder;
  } else {
    return "unknown variant `" + kind + "`, " + std::string(kScopeKinds);
  }
  return std::nullopt;
}

// The reader's fields of a record, from its field list.
template <HasFields R>
reader::Error read_fields(const Json& v, std::string_view name, R& out) {
  constexpr std::size_t kMostFields = 16;
  std::array<reader::Field, kMostFields> fields;
  std::size_t count = 0;
  visit_fields(out, [&](std::string_view key, auto& member, FieldRule rule = FieldRule::Plain) {
    reader::Field f = reader::field(key, member);
    f.may_end_array = rule == FieldRule::MayEndArray;
    fields.at(count++) = std::move(f);
  });
  return reader::read_record(v, name, std::span<const reader::Field>(fields.data(), count));
}

}  // namespace

Json empty_document() {
  return Json{{"type", "doc"}, {"content", Json::array({Json{{"type", "paragraph"}}})}};
}

reader::Error read_value(const Json& v, Folder& out) {
  return read_fields(v, "Folder", out);
}

reader::Error read_value(const Json& v, Note& out) {
  return read_fields(v, "Note", out);
}

reader::Error read_value(const Json& v, NoteAttachmentLink& out) {
  return read_fields(v, "NoteAttachmentLink", out);
}

reader::Error read_value(const Json& v, NoteScope& out) {
  NoteScope scope;
  if (v.is_object()) {
    auto kind = v.find("kind");
    if (kind == v.end()) return "missing field `kind`";
    if (reader::Error e = scope_kind(*kind, scope.kind)) return e;
    if (scope.kind == NoteScopeKind::Folder) {
      auto id = v.find("folderId");
      if (id == v.end()) return "missing field `folderId`";
      if (reader::Error e = reader::read_value(*id, scope.folder_id)) return e;
    }
  } else if (v.is_array()) {
    if (v.empty()) return "missing field `kind`";
    if (reader::Error e = scope_kind(v[0], scope.kind)) return e;
    if (scope.kind == NoteScopeKind::Folder) {
      if (v.size() < 2) {
        return "invalid length 0, expected struct variant NoteScope::Folder with 1 element";
      }
      if (reader::Error e = reader::read_value(v[1], scope.folder_id)) return e;
      if (v.size() > 2) {
        return "invalid length " + std::to_string(v.size()) + ", expected fewer elements in array";
      }
    }
  } else {
    return reader::invalid_type(v, "internally tagged enum NoteScope");
  }
  out = std::move(scope);
  return std::nullopt;
}

reader::Error read_value(const Json& v, NoteSort& out) {
  return read_fields(v, "NoteSort", out);
}

reader::Error read_value(const Json& v, NoteQuery& out) {
  return read_fields(v, "NoteQuery", out);
}

reader::Error read_value(const Json& v, SaveNoteInput& out) {
  return read_fields(v, "SaveNoteInput", out);
}

reader::Error read_value(const Json& v, AppInfo& out) {
  return read_fields(v, "AppInfo", out);
}

reader::Error read_value(const Json& v, PortableAttachment& out) {
  return read_fields(v, "PortableAttachment", out);
}

reader::Error read_value(const Json& v, PortableLibrary& out) {
  return read_fields(v, "PortableLibrary", out);
}

reader::Error read_value(const Json& v, ImportOptions& out) {
  return read_fields(v, "ImportOptions", out);
}

ReadResult<Folder> read_folder(const Json& v) {
  return read_as<Folder>(v);
}
ReadResult<Note> read_note(const Json& v) {
  return read_as<Note>(v);
}
ReadResult<NoteAttachmentLink> read_note_attachment_link(const Json& v) {
  return read_as<NoteAttachmentLink>(v);
}
ReadResult<NoteScope> read_note_scope(const Json& v) {
  return read_as<NoteScope>(v);
}
ReadResult<NoteSort> read_note_sort(const Json& v) {
  return read_as<NoteSort>(v);
}
ReadResult<NoteQuery> read_note_query(const Json& v) {
  return read_as<NoteQuery>(v);
}
ReadResult<SaveNoteInput> read_save_note_input(const Json& v) {
  return read_as<SaveNoteInput>(v);
}
ReadResult<AppInfo> read_app_info(const Json& v) {
  return read_as<AppInfo>(v);
}
ReadResult<PortableAttachment> read_portable_attachment(const Json& v) {
  return read_as<PortableAttachment>(v);
}
ReadResult<PortableLibrary> read_portable_library(const Json& v) {
  return read_as<PortableLibrary>(v);
}
ReadResult<ImportOptions> read_import_options(const Json& v) {
  return read_as<ImportOptions>(v);
}

}  // namespace vx
