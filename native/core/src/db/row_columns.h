#pragma once

// Each table's columns, written once: their names and the members that hold
// them, in column order. The SELECT and INSERT texts, the row readers and
// the row writers all walk these lists.
//
// visit_columns(row, visit) calls visit(name, member) for every column in
// order; the row may be const (writers) or not (readers).

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "db/store_internal.h"
#include "vx/record_fields.h"

namespace vx::detail {

template <class R>
concept NoteRowOf = std::derived_from<std::remove_const_t<R>, NoteColumns<std::string>> ||
    std::derived_from<std::remove_const_t<R>, NoteColumns<std::string_view>>;

template <RecordOf<Folder> R, class V>
void visit_columns(R& r, V&& visit) {
  visit("id", r.id);
  visit("parent_id", r.parent_id);
  visit("name", r.name);
  visit("sibling_order", r.sibling_order);
  visit("created_at", r.created_at);
  visit("updated_at", r.updated_at);
  visit("protected_role", r.protected_role);
}

inline constexpr std::string_view kContentColumn = "content_json";

template <NoteRowOf R, class V>
void visit_columns(R& r, V&& visit) {
  visit("id", r.id);
  visit("folder_id", r.folder_id);
  visit("title", r.title);
  visit(kContentColumn, r.content_json);
  visit("content_version", r.content_version);
  visit("plain_text", r.plain_text);
  visit("created_at", r.created_at);
  visit("updated_at", r.updated_at);
  visit("revision", r.revision);
  visit("archived_at", r.archived_at);
  visit("trashed_at", r.trashed_at);
}

template <RecordOf<Attachment> R, class V>
void visit_columns(R& r, V&& visit) {
  visit("id", r.id);
  visit("original_name", r.original_name);
  visit("media_type", r.media_type);
  visit("byte_length", r.byte_length);
  visit("owned_relative_path", r.owned_relative_path);
  visit("created_at", r.created_at);
  visit("checksum", r.checksum);
}

template <RecordOf<NoteAttachmentLink> R, class V>
void visit_columns(R& r, V&& visit) {
  visit("note_id", r.note_id);
  visit("attachment_id", r.attachment_id);
}

// "a, b, c": the table's columns, with `as_null`, when given, selected as
// NULL in its place.
template <class R>
std::string column_list(std::string_view as_null = {}) {
  std::string out;
  R row{};
  visit_columns(row, [&](std::string_view name, auto&) {
    if (!out.empty()) out += ", ";
    out += name == as_null ? std::string_view("NULL") : name;
  });
  return out;
}

template <class R>
int column_count() {
  int count = 0;
  R row{};
  visit_columns(row, [&](std::string_view, auto&) { ++count; });
  return count;
}

// "SELECT {columns} FROM {table}".
template <class R>
std::string select_sql(std::string_view table) {
  static const std::string columns = column_list<R>();
  std::string sql = "SELECT ";
  sql.append(columns).append(" FROM ").append(table);
  return sql;
}

// The columns of a row of type R, read into its members in column order: a
// text member through `view` when it is a view of the statement's own text.
// With `with_content` false the stored content column is not read.
template <class R, auto view = &Statement::text_view, bool with_content = true>
Result<R> read_columns(const Statement& s) {
  R r;
  std::optional<NativeError> failed;
  int col = 0;
  visit_columns(r, [&](std::string_view name, auto& member) {
    const int i = col++;
    if constexpr (!with_content) {
      if (name == kContentColumn) return;
    }
    if (failed) return;
    using M = std::remove_cvref_t<decltype(member)>;
    auto read = [&] {
      if constexpr (std::same_as<M, std::string>) {
        return s.text(i);
      } else if constexpr (std::same_as<M, std::string_view>) {
        return (s.*view)(i);
      } else if constexpr (std::same_as<M, std::optional<std::string>>) {
        return s.opt_text(i);
      } else if constexpr (std::same_as<M, int64_t>) {
        return s.int64(i);
      } else {
        static_assert(std::same_as<M, std::optional<int64_t>>);
        return s.opt_int64(i);
      }
    };
    auto value = read();
    if (value.ok()) {
      member = std::move(value).value();
    } else {
      failed = std::move(value).error();
    }
  });
  if (failed) return *std::move(failed);
  return r;
}

// Binds each column of `row` to its parameter, ?1 for the first column.
template <class R>
void bind_columns(Statement& s, const R& row) {
  int col = 0;
  visit_columns(row, [&](std::string_view, const auto& member) {
    ++col;
    if constexpr (std::same_as<std::remove_cvref_t<decltype(member)>, std::string>) {
      s.bind(col, std::string_view(member));
    } else {
      s.bind(col, member);
    }
  });
}

}  // namespace vx::detail
