/*
 * Turns the mirror into its JSON text and back. Writing streams the pieces to a sink and reuses
 * the text kept with each record, so an unchanged record is not serialised again. Reading is all
 * or nothing: one malformed record, tombstone or token rejects the whole text. The member names in
 * write_mirror and decode_mirror must stay the same on both sides.
 */
#include "mirror.h"

#include <bit>
#include <charconv>
#include <iterator>
#include <memory>
#include <span>

#include "vx/base64.h"
#include "vx/json.h"

namespace vx::bridge {

namespace {

using Sink = std::function<void(std::string_view)>;

// Texts that JSON writes as they are between quotes: the library's ids, the
// record types and base64.
bool is_plain(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return false;
  }
  return true;
}

// Plain text skips the JSON library; text with quotes, backslashes, control or non-ASCII bytes
// goes through it for escaping.
void put_string(std::string_view text, const Sink& out) {
  if (is_plain(text)) {
    out("\"");
    out(text);
    out("\"");
    return;
  }
  out(dump_compact(Json(std::string(text))));
}

void put_integer(int64_t value, const Sink& out) {
  // The longest int64_t, "-9223372036854775808", takes 20 characters, so to_chars cannot run out
  // of room.
  char digits[24];
  auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
  out(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// The record's kept text, made again when it is missing or stale.
const std::string& record_text(const StoredRecord& record) {
  // The kept text counts as current while system_fields and the bits of updated_at match. Code
  // that changes other fields in place must also change one of these or reset file_text, or the
  // old text is written again. The returned reference lasts until file_text is replaced.
  const auto& kept = record.file_text;
  if (!kept || kept->system_fields != record.system_fields ||
      std::bit_cast<uint64_t>(kept->updated_at) != std::bit_cast<uint64_t>(record.updated_at)) {
    auto made = std::make_shared<StoredRecord::FileText>();
    made->text = dump_compact(stored_record_to_json(record));
    made->system_fields = record.system_fields;
    made->updated_at = record.updated_at;
    record.file_text = std::move(made);
  }
  return record.file_text->text;
}

}  // namespace

void write_mirror(const Mirror& mirror, const Sink& out) {
  // The members in the JSON library's order (ascending keys), as one object
  // of the library would write them.
  out("{\"deleted\":{");
  bool first = true;
  for (const auto& [key, token] : mirror.deleted) {
    if (!first) out(",");
    first = false;
    put_string(key, out);
    out(":");
    put_integer(token, out);
  }
  out("},\"records\":{");
  first = true;
  for (const auto& [key, record] : mirror.records) {
    if (!first) out(",");
    first = false;
    put_string(key, out);
    out(":");
    out(record_text(record));
  }
  out("}");
  // An absent state is left out, not written as null: decode_mirror reads a missing member as none
  // but refuses one that is not a string.
  if (mirror.state) {
    out(",\"state\":");
    put_string(*mirror.state, out);
  }
  out(",\"token\":");
  put_integer(mirror.token, out);
  if (mirror.database_token) {
    out(",\"zoneToken\":");
    put_string(base64_encode(std::span<const uint8_t>(*mirror.database_token)), out);
  }
  out("}");
}

// Holds the whole text in memory, unlike write_mirror with a sink that passes the pieces on.
std::string encode_mirror(const Mirror& mirror) {
  std::string text;
  write_mirror(mirror, [&](std::string_view piece) { text.append(piece); });
  return text;
}

std::optional<Mirror> decode_mirror(std::string_view text) {
  JsonParse parsed = parse_json(text);
  const Json* value = std::get_if<Json>(&parsed);
  if (value == nullptr || !value->is_object()) return std::nullopt;
  auto records = value->find("records");
  auto deleted = value->find("deleted");
  auto token = value->find("token");
  if (records == value->end() || !records->is_object() || deleted == value->end() ||
      !deleted->is_object() || token == value->end() || !token->is_number_integer()) {
    return std::nullopt;
  }
  Mirror mirror;
  for (auto it = records->begin(); it != records->end(); ++it) {
    auto record = stored_record_from_json(it.value());
    if (!record) return std::nullopt;
    // Every loaded record is stamped with the file's counter. With token 40, a changed-only fetch
    // since 39 returns them all again, while one since 40 returns none.
    record->changed_at = token->get<int64_t>();
    mirror.records.emplace(it.key(), std::move(*record));
  }
  for (auto it = deleted->begin(); it != deleted->end(); ++it) {
    if (!it.value().is_number_integer()) return std::nullopt;
    // Tombstones, unlike records, keep their own counter values, so a fetch still reports only the
    // deletions later than its `since`.
    mirror.deleted.emplace(it.key(), it.value().get<int64_t>());
  }
  mirror.token = token->get<int64_t>();
  auto state = value->find("state");
  if (state != value->end()) {
    if (!state->is_string()) return std::nullopt;
    mirror.state = state->get<std::string>();
  }
  auto database_token = value->find("zoneToken");
  if (database_token != value->end()) {
    // A token that is present but cannot be decoded fails the whole mirror; it is not taken as
    // absent.
    mirror.database_token = bytes_from_base64(*database_token);
    if (!mirror.database_token) return std::nullopt;
  }
  return mirror;
}

}  // namespace vx::bridge
