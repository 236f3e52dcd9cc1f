/*
 * Builds the INSERT text of each table from its column list and binds the row's members in the
 * same order, so that parameter ?n belongs to column n. Each text is built at the first call and
 * kept, and the statements come from the caller's cache. Nothing here begins a transaction; that
 * is left to the caller.
 */
#include "db/row_writers.h"

#include <algorithm>
#include <string>

#include "db/row_columns.h"

namespace vx::detail {

namespace {

// "{verb} INTO {table}({columns}) VALUES (?1, ..., ?n)".
std::string insert_sql(std::string_view table, std::string_view columns,
                       std::string_view verb = "INSERT") {
  std::string sql(verb);
  sql.append(" INTO ").append(table).append("(").append(columns).append(") VALUES (");
  // Counts the columns by their commas: "note_id, attachment_id" has one, which gives (?1, ?2). A
  // column name must therefore hold no comma.
  int count = 1 + static_cast<int>(std::count(columns.begin(), columns.end(), ','));
  for (int i = 1; i <= count; ++i) {
    if (i > 1) sql += ", ";
    sql += "?" + std::to_string(i);
  }
  sql += ")";
  return sql;
}

// Values are bound by position, so `sql` must list the columns of this same R.
template <class R>
Status insert_row(StatementCache& cache, const std::string& sql, const R& row) {
  VX_ASSIGN_OR_RETURN(Statement s, cache.prepare(sql));
  bind_columns(s, row);
  return s.run();
}

// " ON CONFLICT(id) DO UPDATE SET c = excluded.c, ..." for every column but
// the id.
template <class R>
std::string update_on_conflict() {
  std::string sql = " ON CONFLICT(id) DO UPDATE SET ";
  bool first = true;
  R row{};
  visit_columns(row, [&](std::string_view name, auto&) {
    // The id is what the conflict is found by, so it already has the right value.
    if (name == "id") return;
    if (!first) sql += ", ";
    first = false;
    sql.append(name).append(" = excluded.").append(name);
  });
  return sql;
}

}  // namespace

Status insert_folder_row(StatementCache& cache, const Folder& row) {
  static const std::string sql = insert_sql("folders", column_list<Folder>());
  return insert_row(cache, sql, row);
}

Status insert_note_row(StatementCache& cache, const NoteRow& row) {
  static const std::string sql = insert_sql("notes", column_list<NoteRow>());
  return insert_row(cache, sql, row);
}

Status insert_attachment_row(StatementCache& cache, const Attachment& row, OnConflict conflict) {
  static const std::string plain = insert_sql("attachments", column_list<Attachment>());
  // An upsert, not a replace: a replaced row would take its links with it.
  static const std::string upsert = plain + update_on_conflict<Attachment>();
  return insert_row(cache, conflict == OnConflict::Update ? upsert : plain, row);
}

Status insert_link_row(StatementCache& cache, std::string_view note_id,
                       std::string_view attachment_id) {
  static const std::string sql =
      insert_sql("note_attachments", column_list<NoteAttachmentLink>(), "INSERT OR IGNORE");
  VX_ASSIGN_OR_RETURN(Statement s, cache.prepare(sql));
  // Bound by hand in the column order of NoteAttachmentLink, note first; a change to that order
  // must be made here too.
  s.bind(1, note_id).bind(2, attachment_id);
  return s.run();
}

}  // namespace vx::detail
