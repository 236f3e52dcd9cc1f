/*
 * Builds each record's JSON tree from its field list. A to_json overload calls record_tree,
 * visit_fields hands over the keys and values, and the tree overload chosen by the value's type
 * converts each one. A nested record goes back through to_json, so lists and optionals of records
 * unfold by the same path.
 */
#include "record_trees.h"

#include "vx/record_fields.h"

namespace vx {

namespace {

OrderedJson tree(const std::string& v) {
  return OrderedJson(v);
}
OrderedJson tree(int64_t v) {
  return OrderedJson(v);
}
template <class T>
OrderedJson tree(const std::optional<T>& v) {
  // An empty optional becomes null here; leaving its key out is decided earlier, in record_tree.
  return v ? OrderedJson(*v) : OrderedJson(nullptr);
}
// A parsed document keeps its sorted key order when copied into a record.
OrderedJson tree(const Json& v) {
  return OrderedJson(v);
}
template <HasFields R>
OrderedJson tree(const R& v) {
  return to_json(v);
}
template <class T>
OrderedJson tree(const std::vector<T>& items) {
  OrderedJson out = OrderedJson::array();
  for (const T& item : items) out.push_back(tree(item));
  return out;
}
template <class V>
OrderedJson tree(const std::map<std::string, V>& entries) {
  OrderedJson out = OrderedJson::object();
  // The map is walked in ascending key order, and the ordered object keeps that order.
  for (const auto& [name, value] : entries) out[name] = value;
  return out;
}

// A record's tree from its field list.
template <class R>
OrderedJson record_tree(const R& v) {
  OrderedJson j = OrderedJson::object();
  visit_fields(v, [&](std::string_view key, const auto& value, FieldRule rule = FieldRule::Plain) {
    // Only types with has_value get the omission test, so plain values compile without it. An
    // empty optional under a rule other than OmitWhenNone keeps its key, with null as the value.
    if constexpr (requires { value.has_value(); }) {
      if (rule == FieldRule::OmitWhenNone && !value) return;
    }
    j[std::string(key)] = tree(value);
  });
  return j;
}

}  // namespace

OrderedJson to_json(const Folder& v) {
  return record_tree(v);
}

OrderedJson to_json(const Note& v) {
  return record_tree(v);
}

OrderedJson to_json(const NoteSummary& v) {
  return record_tree(v);
}

OrderedJson to_json(const Attachment& v) {
  return record_tree(v);
}

OrderedJson to_json(const NoteAttachmentLink& v) {
  return record_tree(v);
}

OrderedJson to_json(const SaveReceipt& v) {
  return record_tree(v);
}

OrderedJson to_json(const LibraryCounts& v) {
  return record_tree(v);
}

OrderedJson to_json(const LibrarySnapshot& v) {
  return record_tree(v);
}

OrderedJson to_json(const AppInfo& v) {
  return record_tree(v);
}

OrderedJson to_json(const PortableAttachment& v) {
  return record_tree(v);
}

OrderedJson to_json(const PortableLibrary& v) {
  return record_tree(v);
}

OrderedJson to_json(const ImportReport& v) {
  return record_tree(v);
}

}  // namespace vx
