/*
 * Reads typed records out of parsed JSON, using each record's field list as the description of its
 * shape. A read_ function goes through read_as to the type's read_value, which for most records
 * builds reader fields and leaves the matching to reader::read_record. NoteScope is read by hand
 * because the fields it needs depend on its kind. read_as owns the record being filled, so a
 * failed read yields only the error text and not a half-filled record.
 */
#include "vx/records.h"

#include <array>
#include <span>

#include "vx/record_fields.h"

namespace vx {

namespace {

template <class T>
ReadResult<T> read_as(const Json& v) {
  // Value-initialised, so a field absent from the input keeps its default.
  T out{};
  // The unqualified call lets argument-dependent lookup find the read_value overloads defined
  // further down for the record types.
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
  // The upper limit of fields per record. at() throws std::out_of_range on a seventeenth, so a
  // longer field list needs a larger number here.
  constexpr std::size_t kMostFields = 16;
  std::array<reader::Field, kMostFields> fields;
  std::size_t count = 0;
  visit_fields(out, [&](std::string_view key, auto& member, FieldRule rule = FieldRule::Plain) {
    reader::Field f = reader::field(key, member);
    // Of the field rules only MayEndArray counts when reading; OmitWhenNone changes nothing here.
    f.may_end_array = rule == FieldRule::MayEndArray;
    fields.at(count++) = std::move(f);
  });
  // Only the first count entries are passed on; the rest of the array holds blank fields.
  return reader::read_record(v, name, std::span<const reader::Field>(fields.data(), count));
}

}  // namespace

Json empty_document() {
  return Json{{"type", "doc"}, {"content", Json::array({Json{{"type", "paragraph"}}})}};
}

reader::Error read_value(const Json& v, NoteScope& out) {
  // Filled apart from out, so that out stays as it was when the read fails.
  NoteScope scope;
  if (v.is_object()) {
    auto kind = v.find("kind");
    if (kind == v.end()) return "missing field `kind`";
    if (reader::Error e = scope_kind(*kind, scope.kind)) return e;
    // For the other kinds folderId is neither needed nor checked: {"kind":"inbox","folderId":5} is
    // accepted and folder_id keeps its default.
    if (scope.kind == NoteScopeKind::Folder) {
      auto id = v.find("folderId");
      if (id == v.end()) return "missing field `folderId`";
      if (reader::Error e = reader::read_value(*id, scope.folder_id)) return e;
    }
  } else if (v.is_array()) {
    // The array form puts the kind first, as in ["folder","abc"]. Elements after the kind are
    // looked at only for a folder scope.
    if (v.empty()) return "missing field `kind`";
    if (reader::Error e = scope_kind(v[0], scope.kind)) return e;
    if (scope.kind == NoteScopeKind::Folder) {
      if (v.size() < 2) {
        // The 0 counts what follows the kind: ["folder"] has nothing left for the folder id.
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

// A record read through its field list, and the reader of each record.
#define VX_READ_FIELDS(Type)                           \
  reader::Error read_value(const Json& v, Type& out) { \
    return read_fields(v, #Type, out);                 \
  }
#define VX_READER(Type, name)                   \
  ReadResult<Type> read_##name(const Json& v) { \
    return read_as<Type>(v);                    \
  }

VX_READ_FIELDS(Folder)
VX_READ_FIELDS(Note)
VX_READ_FIELDS(NoteAttachmentLink)
VX_READ_FIELDS(NoteSort)
VX_READ_FIELDS(NoteQuery)
VX_READ_FIELDS(SaveNoteInput)
VX_READ_FIELDS(AppInfo)
VX_READ_FIELDS(PortableAttachment)
VX_READ_FIELDS(PortableLibrary)
VX_READ_FIELDS(ImportOptions)

VX_READER(Folder, folder)
VX_READER(Note, note)
VX_READER(NoteAttachmentLink, note_attachment_link)
VX_READER(NoteScope, note_scope)
VX_READER(NoteSort, note_sort)
VX_READER(NoteQuery, note_query)
VX_READER(SaveNoteInput, save_note_input)
VX_READER(AppInfo, app_info)
VX_READER(PortableAttachment, portable_attachment)
VX_READER(PortableLibrary, portable_library)
VX_READER(ImportOptions, import_options)

#undef VX_READ_FIELDS
#undef VX_READER

}  // namespace vx
