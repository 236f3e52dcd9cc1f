#pragma once

// One writer for each table's rows: every place that inserts a row of a
// table does it through its writer, in the table's column order.

#include <cstdint>
#include <optional>
#include <string_view>

#include "db/store_internal.h"

namespace vx::detail {

// A notes row in the table's column order.
using NoteRow = NoteColumns<std::string_view>;

// A new note's row: the current content version, revision 1, created and
// updated at `now`, neither archived nor trashed.
inline NoteRow new_note_row(std::string_view id, std::string_view folder_id, std::string_view title,
                            std::string_view content_json, std::string_view plain_text,
                            int64_t now) {
  return {.id = id,
          .folder_id = folder_id,
          .title = title,
          .content_json = content_json,
          .content_version = CONTENT_VERSION,
          .plain_text = plain_text,
          .created_at = now,
          .updated_at = now,
          .revision = 1,
          .archived_at = std::nullopt,
          .trashed_at = std::nullopt};
}

// What an attachment row does to one already there with its id: fail, or
// take the new values while keeping the row, and so its links.
enum class OnConflict { Fail, Update };

Status insert_folder_row(StatementCache& cache, const Folder& row);
Status insert_note_row(StatementCache& cache, const NoteRow& row);
Status insert_attachment_row(StatementCache& cache, const Attachment& row,
                             OnConflict conflict = OnConflict::Fail);
// Links a note to an attachment; an existing link stays as it is.
Status insert_link_row(StatementCache& cache, std::string_view note_id,
                       std::string_view attachment_id);

}  // namespace vx::detail
