#include "stored_record.h"

#include <chrono>
#include <span>

#include "durable_file.h"
#include "iso_date.h"
#include "vx/base64.h"
#include "vx/utf8.h"

namespace vx::bridge {

namespace {

constexpr double kReferenceEpochUnixSeconds = 978307200.0;

bool is_date_field(std::string_view name) {
  return name == "due" || (name.size() >= 2 && name.substr(name.size() - 2) == "At");
}

// Only the values a cloud record can carry: text and numbers, booleans as 1 or 0.
std::optional<Json> cloud_value(const Json& value) {
  if (value.is_string() || value.is_number()) return value;
  if (value.is_boolean()) return Json(value.get<bool>() ? 1 : 0);
  return std::nullopt;
}

std::optional<std::string> rev_from_archive(const std::vector<uint8_t>& bytes) {
  std::string text(bytes.begin(), bytes.end());
  if (text.empty() || !utf8::is_valid(text)) return std::nullopt;
  std::size_t dash = text.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == text.size()) return std::nullopt;
  for (std::size_t i = 0; i < dash; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  for (unsigned char c : text) {
    if (c < 0x21 || c == 0x7f) return std::nullopt;
  }
  return text;
}

}  // namespace

bool is_sync_type(std::string_view type) {
  return type == "Folder" || type == "Note" || type == "Attachment";
}

double reference_now() {
  auto since_1970 =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
  return since_1970.count() - kReferenceEpochUnixSeconds;
}

std::optional<double> row_updated_at(const Json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>() / 1000.0 - kReferenceEpochUnixSeconds;
}

std::optional<StoredRecord> stored_from_cloud(const cloud::CloudRecord& record) {
  if (!is_sync_type(record.id.type)) return std::nullopt;
  StoredRecord stored;
  stored.record_type = record.id.type;
  stored.record_name = record.id.name;
  for (auto it = record.fields.begin(); it != record.fields.end(); ++it) {
    // A record's own "assetPath" is never a path to use: only a downloaded
    // asset names a file.
    if (it.key() == "assetPath") continue;
    if (auto value = cloud_value(it.value())) stored.fields[it.key()] = *value;
  }
  if (record.asset_file) stored.fields["assetPath"] = record.asset_file->string();
  if (!stored.fields.contains("id")) stored.fields["id"] = record.id.name;
  if (record.rev) stored.system_fields = system_fields_of(record);
  const Json* updated = record.fields.contains("updatedAt") ? &record.fields["updatedAt"] : nullptr;
  stored.updated_at = row_updated_at(updated).value_or(reference_now());
  return stored;
}

cloud::CloudRecord cloud_from_stored(const StoredRecord& record) {
  cloud::CloudRecord out;
  out.id = {record.record_type, record.record_name};
  if (record.system_fields) out.rev = rev_from_archive(*record.system_fields);
  for (auto it = record.fields.begin(); it != record.fields.end(); ++it) {
    const std::string& name = it.key();
    const Json& value = it.value();
    if (name == "assetPath" || value.is_null()) continue;
    if (value.is_string() && is_date_field(name)) {
      // The cloud keeps dates as dates: they come back in one form.
      if (auto millis = parse_iso_date_time(value.get<std::string>())) {
        out.fields[name] = format_iso_date_time(*millis);
        continue;
      }
    }
    if (auto v = cloud_value(value)) out.fields[name] = *v;
  }
  if (record.record_type == "Attachment" && record.fields.contains("assetPath")) {
    const Json& path = record.fields["assetPath"];
    if (path.is_string() && !path.get<std::string>().empty()) {
      out.asset_file = std::filesystem::path(path.get<std::string>());
    }
  }
  return out;
}

std::vector<uint8_t> system_fields_of(const cloud::CloudRecord& record) {
  if (!record.rev) return {};
  return std::vector<uint8_t>(record.rev->begin(), record.rev->end());
}

std::optional<std::string> atomic_copy(const std::filesystem::path& source,
                                       const std::filesystem::path& destination) {
  return copy_file_durably(source, destination);
}

std::optional<std::string> materialize_attachment_asset(StoredRecord& record,
                                                        const std::filesystem::path& bridge_dir) {
  if (record.record_type != "Attachment" || !record.fields.contains("assetPath"))
    return std::nullopt;
  const Json& path = record.fields["assetPath"];
  if (!path.is_string() || path.get<std::string>().empty()) return std::nullopt;
  const std::string& name = record.record_name;
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return "attachment name is not a plain file name: " + name;
  }
  std::filesystem::path dir = bridge_dir / "ck-assets";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return ec.message() + " (" + dir.string() + ")";
  std::filesystem::path destination = dir / name;
  std::filesystem::path source = path.get<std::string>();
  if (source.lexically_normal() != destination.lexically_normal()) {
    if (auto error = atomic_copy(source, destination)) return error;
  }
  record.fields["assetPath"] = destination.string();
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> bytes_from_base64(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  auto decoded = base64_decode(value.get<std::string>());
  auto* bytes = std::get_if<std::vector<uint8_t>>(&decoded);
  if (bytes == nullptr) return std::nullopt;
  return std::move(*bytes);
}

Json stored_record_to_json(const StoredRecord& record) {
  Json out = {{"recordType", record.record_type},
              {"recordName", record.record_name},
              {"fields", record.fields},
              {"updatedAt", record.updated_at}};
  if (record.system_fields) {
    out["systemFields"] = base64_encode(std::span<const uint8_t>(*record.system_fields));
  }
  return out;
}

std::optional<StoredRecord> stored_record_from_json(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  auto text = [&](const char* key) -> const Json* {
    auto it = value.find(key);
    return it != value.end() && it->is_string() ? &*it : nullptr;
  };
  const Json* type = text("recordType");
  const Json* name = text("recordName");
  auto fields = value.find("fields");
  auto updated = value.find("updatedAt");
  if (type == nullptr || name == nullptr || fields == value.end() || !fields->is_object() ||
      updated == value.end() || !updated->is_number()) {
    return std::nullopt;
  }
  StoredRecord record;
  record.record_type = type->get<std::string>();
  record.record_name = name->get<std::string>();
  record.fields = *fields;
  record.updated_at = updated->get<double>();
  auto system = value.find("systemFields");
  if (system != value.end()) {
    record.system_fields = bytes_from_base64(*system);
    if (!record.system_fields) return std::nullopt;
  }
  return record;
}

}  // namespace vx::bridge
