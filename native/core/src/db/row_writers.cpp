#include "db/row_writers.h"

#include <algorithm>
#include <string>

namespace vx::detail {

namespace {

// "INSERT INTO {table}({columns}) VALUES (?1, ..., ?n)".
std::string insert_sql(std::string_view table, std::string_view columns) {
  std::string sql = "INSERT INTO ";
  sql.append(table).append("(").append(columns).append(") VALUES (");
  int count = 1 + static_cast<int>(std::count(columns.begin(), columns.end(), ','));
  for (int i = 1; i <= count; ++i) {
    if (i > 1) sql += ", ";
    sql += "?" + std::to_string(i);
  }
  sql += ")";
  return sql;
}

}  // namespace

Status insert_folder_row(StatementCache& cache, const Folder& row) {
  static const std::string sql = insert_sql("folders", kFolderColumns);
  VX_ASSIGN_OR_RETURN(Statement s, cache.prepare(sql));
  s.bind(1, row.id).bind(2, row.parent_id).bind(3, row.name).bind(4, row.sibling_order);
  s.bind(5, row.created_at).bind(6, row.updated_at).bind(7, row.protected_role);
  return s.run();
}

Status insert_note_row(StatementCache& cache, const NoteRow& row) {
  static const std::string sql = insert_sql("notes", kNoteColumns);
  VX_ASSIGN_OR_RETURN(Statement s, cache.prepare(sql));
  s.bind(1, row.id).bind(2, row.folder_id).bind(3, row.title).bind(4, row.content_json);
  s.bind(5, row.content_version).bind(6, row.plain_text).bind(7, row.created_at);
  s.bind(8, row.updated_at).bind(9, row.revision).bind(10, row.archived_at);
  s.bind(11, row.trashed_at);
  return s.run();
}

Status insert_attachment_row(StatementCache& cache, const Attachment& row, OnConflict conflict) {
  static const std::string plain = insert_sql("attachments", kAttachmentColumns);
  // An upsert, not a replace: a replaced row would take its links with it.
  static const std::string upsert =
      plain +
      " ON CONFLICT(id) DO UPDATE SET original_name = excluded.original_name, media_type = "
      "excluded.media_type, byte_length = excluded.byte_length, owned_relative_path = "
      "excluded.owned_relative_path, created_at = excluded.created_at, checksum = "
      "excluded.checksum";
  VX_ASSIGN_OR_RETURN(Statement s, cache.prepare(conflict == OnConflict::Update ? upsert : plain));
  s.bind(1, row.id).bind(2, row.original_name).bind(3, row.media_type).bind(4, row.byte_length);
  s.bind(5, row.owned_relative_path).bind(6, row.created_at).bind(7, row.checksum);
  return s.run();
}

Status insert_link_row(StatementCache& cache, std::string_view note_id,
                       std::string_view attachment_id) {
  VX_ASSIGN_OR_RETURN(Statement s, cache.prepare("INSERT OR IGNORE INTO note_attachments(note_id, "
                                                 "attachment_id) VALUES (?1, ?2)"));
  s.bind(1, note_id).bind(2, attachment_id);
  return s.run();
}

}  // namespace vx::detail
