/*
 * Converts between records and CouchDB documents and judges whether a fetched document is fit to
 * become a record. The two name helpers are inverses, so field names survive the round trip.
 * record_from_doc does no checking of its own; doc_refusal gives that verdict separately.
 */
#include "record_doc.h"

#include "couch_client.h"

namespace vx::cloud {

namespace {

// "_id" becomes "~_id" and "~x" becomes "~~x". Names that already begin with "~" are escaped too,
// so that removing one "~" always gives back the original.
std::string member_for_field(const std::string& field) {
  if (!field.empty() && (field[0] == '_' || field[0] == '~')) return "~" + field;
  return field;
}

std::optional<std::string> field_for_member(const std::string& member) {
  if (member.empty()) return member;
  if (member[0] == '_') return std::nullopt;  // the server's own members
  if (member[0] == '~') return member.substr(1);
  return member;
}

}  // namespace

Json doc_from_record(const CloudRecord& record) {
  Json doc = Json::object();
  for (auto it = record.fields.begin(); it != record.fields.end(); ++it) {
    doc[member_for_field(it.key())] = it.value();
  }
  // A record field called "_id" or "_rev" was stored behind a "~" above, so it cannot clash with
  // these.
  doc["_id"] = doc_id_for(record.id);
  if (record.rev) doc["_rev"] = *record.rev;
  return doc;
}

CloudRecord record_from_doc(const RecordID& id, const Json& doc) {
  CloudRecord record;
  record.id = id;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (auto field = field_for_member(it.key())) record.fields[*field] = it.value();
  }
  if (doc.contains("_rev") && doc["_rev"].is_string()) record.rev = doc["_rev"].get<std::string>();
  return record;
}

Json asset_stub(const Json& doc) {
  if (!doc_has_asset(doc)) return Json::object();
  return doc["_attachments"][kAssetAttachment];
}

std::optional<std::string> doc_refusal(const RecordID& id, const Json& doc) {
  const std::string& name = id.name;
  if (name.empty()) return "it has no name";
  if (name.size() > 256) return "its name is too long";
  if (name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos || name.front() == '_') {
    return "its name is not a plain name";
  }
  // Unsigned, so that UTF-8 bytes above 0x7f do not turn negative and count as control characters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return "its name holds a control character";
  }
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    // Server members are exempt: "_attachments" is an object and would otherwise refuse every
    // document with an asset.
    if (!it.key().empty() && it.key()[0] == '_') continue;
    const Json& value = it.value();
    if (value.is_object() || value.is_array()) return "its field " + it.key() + " is not a value";
    if (!value.is_string()) continue;
    std::size_t limit = it.key() == "contentJson" ? kMaxContentFieldBytes : kMaxTextFieldBytes;
    // Counts bytes, not characters; a text exactly at the limit passes.
    if (value.get_ref<const std::string&>().size() > limit) {
      return "its field " + it.key() + " is larger than " + std::to_string(limit) + " bytes";
    }
  }
  return std::nullopt;
}

std::string record_word(const std::string& type) {
  if (type == "Note") return "note";
  if (type == "Folder") return "folder";
  if (type == "Attachment") return "attachment";
  // An unknown type is shown as it stands.
  return type;
}

bool doc_has_asset(const Json& doc) {
  return doc.contains("_attachments") && doc["_attachments"].is_object() &&
         doc["_attachments"].contains(kAssetAttachment);
}

}  // namespace vx::cloud
