/*
 * Turns the bridge's answer text into a FetchResult, or into a failure with a message. The text is
 * parsed, searched for duplicate names, and then walked by readers that nest: the answer's reader
 * calls the list reader, which calls a record reader for its elements. An Error that holds a value
 * means failure and is handed up as it is, so the first bad element ends its list.
 */
#include "wire_fetch.h"

#include "vx/record_reader.h"

namespace vexalune::sync {

namespace {

using vx::reader::Error;
using vx::reader::Field;

Error read_object(const vx::Json& v, std::string_view name, std::initializer_list<Field> fields) {
  // The records are objects only: the reader's array form is not accepted.
  if (!v.is_object()) return vx::reader::invalid_type(v, "struct " + std::string(name));
  return vx::reader::read_record(v, name, fields);
}

// Takes the object as it stands: the names and types of its members are not checked here.
Error read_fields(const vx::Json& v, vx::Json& out) {
  if (!v.is_object()) return vx::reader::invalid_type(v, "a map");
  out = v;
  return std::nullopt;
}

Error read_wire_record(const vx::Json& v, WireRecord& out) {
  return read_object(v, "WireRecord",
                     {vx::reader::field("recordType", out.record_type),
                      vx::reader::field("recordName", out.record_name),
                      Field{"fields", true, false,
                            [&out](const vx::Json& f) { return read_fields(f, out.fields); }}});
}

Error read_record_ref(const vx::Json& v, RecordRef& out) {
  return read_object(v, "RecordRef",
                     {vx::reader::field("recordType", out.record_type),
                      vx::reader::field("recordName", out.record_name)});
}

// An element is read into a fresh item and appended only when its reader succeeds. The elements
// before a bad one stay in `out`, in the order of the array.
template <class T>
Error read_list(const vx::Json& v, std::vector<T>& out, Error (*read)(const vx::Json&, T&)) {
  if (!v.is_array()) return vx::reader::invalid_type(v, "a sequence");
  out.clear();
  out.reserve(v.size());
  for (const vx::Json& element : v) {
    T item;
    if (Error e = read(element, item)) return e;
    out.push_back(std::move(item));
  }
  return std::nullopt;
}

}  // namespace

Outcome<FetchResult> read_wire_fetch(std::string_view text) {
  vx::JsonParse parsed = vx::parse_json(text);
  if (auto* e = std::get_if<vx::JsonParseError>(&parsed)) {
    return Outcome<FetchResult>::fail(e->message);
  }
  // Comes after the parse, so malformed text is reported with the parser's own message.
  if (vx::has_duplicate_keys(text)) {
    return Outcome<FetchResult>::fail("duplicate field in an object of the answer");
  }
  const vx::Json& v = std::get<vx::Json>(parsed);
  FetchResult result;
  Error e = read_object(
      v, "WireFetch",
      {Field{"records", true, false,
             [&](const vx::Json& r) { return read_list(r, result.records, read_wire_record); }},
       Field{"deletedIds", false, false,
             [&](const vx::Json& d) { return read_list(d, result.deleted_ids, read_record_ref); }},
       vx::reader::field("nextToken", result.next_token)});
  // `result` may be partly filled by now; failing here drops it.
  if (e) return Outcome<FetchResult>::fail(*e);
  return result;
}

}  // namespace vexalune::sync
