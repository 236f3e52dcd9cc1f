#include "record_doc.h"

#include <fstream>
#include <iterator>
#include <span>

#include "couch_client.h"
#include "vx/base64.h"

namespace vx::cloud {

namespace {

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
  doc["_id"] = doc_id_for(record.id);
  if (record.rev) doc["_rev"] = *record.rev;
  if (record.asset_file) {
    std::ifstream in(*record.asset_file, std::ios::binary);
    std::error_code ec;
    if (!in || std::filesystem::is_directory(*record.asset_file, ec)) {
      throw CloudFailure(kAssetFileNotFound,
                         "asset file missing or unreadable: " + record.asset_file->string());
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) {
      throw CloudFailure(kAssetFileNotFound,
                         "asset file missing or unreadable: " + record.asset_file->string());
    }
    doc["_attachments"] = {{kAssetAttachment,
                            {{"content_type", "application/octet-stream"},
                             {"data", base64_encode(std::span<const uint8_t>(bytes))}}}};
  }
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

bool doc_has_asset(const Json& doc) {
  return doc.contains("_attachments") && doc["_attachments"].is_object() &&
         doc["_attachments"].contains(kAssetAttachment);
}

}  // namespace vx::cloud
