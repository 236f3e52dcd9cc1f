#include "db/staged_files.h"
#include "db/store_internal.h"
#include "text/plain_text.h"
#include "vx/sha256.h"
#include "vx/sync.h"
#include "vx/utf8.h"

namespace vx {

using detail::guarded;
using detail::Statement;

namespace {

Result<bool> has_row(Result<Statement> prepared, std::string_view id) {
  VX_ASSIGN_OR_RETURN(Statement s, std::move(prepared));
  s.bind(1, id);
  return s.step();
}

}  // namespace

Status Database::apply_remote_note(const RemoteNote& note) {
  return guarded([&]() -> Status {
    VX_TRY(validate_id(note.id));
    VX_TRY(check_document_depth(note.content));
    std::string folder = note.folder_id;
    VX_ASSIGN_OR_RETURN(bool folder_exists,
                        has_row(prepare("SELECT 1 FROM folders WHERE id = ?1"), note.folder_id));
    if (!folder_exists) {
      VX_ASSIGN_OR_RETURN(Statement s,
                          prepare("SELECT id FROM folders WHERE protected_role = 'inbox' LIMIT 1"));
      VX_ASSIGN_OR_RETURN(bool found, s.step());
      if (!found) return NativeError::not_found("Inbox folder");
      VX_ASSIGN_OR_RETURN(folder, s.text(0));
    }
    std::string plain = derive_plain_text(note.content);
    std::string json = write_content(note.content);

    VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
    std::optional<int64_t> revision;
    {
      VX_ASSIGN_OR_RETURN(Statement s, prepare("SELECT revision FROM notes WHERE id = ?1"));
      s.bind(1, std::string_view(note.id));
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (row) {
        VX_ASSIGN_OR_RETURN(int64_t r, s.int64(0));
        revision = r;
      }
    }
    {
      VX_ASSIGN_OR_RETURN(
          Statement s,
          prepare(revision ? "UPDATE notes SET folder_id = ?2, title = ?3, content_json = ?4, "
                             "content_version = ?5, plain_text = ?6, created_at = ?7, updated_at "
                             "= ?8, revision = ?9, archived_at = ?10, trashed_at = ?11 WHERE id "
                             "= ?1"
                           : "INSERT INTO notes(id, folder_id, title, content_json, "
                             "content_version, plain_text, created_at, updated_at, revision, "
                             "archived_at, trashed_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                             "?9, ?10, ?11)"));
      s.bind(1, std::string_view(note.id)).bind(2, std::string_view(folder));
      s.bind(3, std::string_view(note.title)).bind(4, std::string_view(json));
      s.bind(5, note.content_version).bind(6, std::string_view(plain));
      s.bind(7, note.created_at).bind(8, note.updated_at);
      s.bind(9, revision ? *revision + 1 : int64_t{1});
      s.bind(10, note.archived_at).bind(11, note.trashed_at);
      VX_TRY(s.run());
      if (s.changes() == 0) return NativeError::not_found("Note " + utf8::quoted_value(note.id));
    }
    {
      VX_ASSIGN_OR_RETURN(Statement s, prepare("DELETE FROM note_attachments WHERE note_id = ?1"));
      s.bind(1, std::string_view(note.id));
      VX_TRY(s.run());
    }
    // Only attachments that exist here are linked; the rest arrive later.
    for (const std::string& attachment : note.attachment_ids) {
      VX_ASSIGN_OR_RETURN(Statement s,
                          prepare("INSERT OR IGNORE INTO note_attachments(note_id, attachment_id) "
                                  "SELECT ?1, id FROM attachments WHERE id = ?2"));
      s.bind(1, std::string_view(note.id)).bind(2, std::string_view(attachment));
      VX_TRY(s.run());
    }
    VX_TRY(index_pending_notes());
    return tx.commit();
  });
}

Status Database::apply_remote_folder(const Folder& folder) {
  return guarded([&]() -> Status {
    VX_TRY(validate_id(folder.id));
    VX_ASSIGN_OR_RETURN(std::vector<Folder> folders, list_folders());
    bool exists = false;
    bool parent_exists = false;
    for (const Folder& f : folders) {
      exists = exists || f.id == folder.id;
      parent_exists = parent_exists || (folder.parent_id && f.id == *folder.parent_id);
    }
    // A parent that is missing here, or that would close a cycle, gives the
    // top level.
    std::optional<std::string> parent;
    if (parent_exists && !is_self_or_descendant(folders, folder.id, *folder.parent_id)) {
      parent = folder.parent_id;
    }
    if (exists) {
      // The local protected role stays, whatever the record says.
      VX_ASSIGN_OR_RETURN(Statement s,
                          prepare("UPDATE folders SET parent_id = ?2, name = ?3, sibling_order = "
                                  "?4, created_at = ?5, updated_at = ?6 WHERE id = ?1"));
      s.bind(1, std::string_view(folder.id)).bind(2, parent).bind(3, std::string_view(folder.name));
      s.bind(4, folder.sibling_order).bind(5, folder.created_at).bind(6, folder.updated_at);
      VX_TRY(s.run());
      // Removed by another connection since the folders were listed.
      if (s.changes() == 0)
        return NativeError::not_found("Folder " + utf8::quoted_value(folder.id));
      return {};
    }
    std::optional<std::string> role;
    if (folder.id == "inbox" && folder.protected_role) role = folder.protected_role;
    VX_ASSIGN_OR_RETURN(Statement s,
                        prepare("INSERT INTO folders(id, parent_id, name, sibling_order, "
                                "created_at, updated_at, protected_role) VALUES (?1, ?2, ?3, ?4, "
                                "?5, ?6, ?7)"));
    s.bind(1, std::string_view(folder.id)).bind(2, parent).bind(3, std::string_view(folder.name));
    s.bind(4, folder.sibling_order).bind(5, folder.created_at).bind(6, folder.updated_at);
    s.bind(7, role);
    return s.run();
  });
}

Result<bool> Database::remove_folder_if_empty(std::string_view id) {
  return guarded([&]() -> Result<bool> {
    {
      VX_ASSIGN_OR_RETURN(Statement s, prepare("SELECT protected_role FROM folders WHERE id = ?1"));
      s.bind(1, id);
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (!row) return true;
      if (s.column_type(0) != SQLITE_NULL) return false;
    }
    {
      // Notes in the Trash and the Archive count too.
      VX_ASSIGN_OR_RETURN(Statement s,
                          prepare("SELECT (SELECT COUNT(*) FROM folders WHERE parent_id = ?1) + "
                                  "(SELECT COUNT(*) FROM notes WHERE folder_id = ?1)"));
      s.bind(1, id);
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (row) {
        VX_ASSIGN_OR_RETURN(int64_t used, s.int64(0));
        if (used > 0) return false;
      }
    }
    VX_ASSIGN_OR_RETURN(Statement s, prepare("DELETE FROM folders WHERE id = ?1"));
    s.bind(1, id);
    VX_TRY(s.run());
    return true;
  });
}

Status Database::apply_remote_attachment(const Attachment& attachment,
                                         const std::filesystem::path& downloaded) {
  return guarded([&]() -> Status {
    VX_TRY(validate_id(attachment.id));
    VX_ASSIGN_OR_RETURN(std::filesystem::path target, attachment_path(attachment.id));
    VX_ASSIGN_OR_RETURN(bool row,
                        has_row(prepare("SELECT 1 FROM attachments WHERE id = ?1"), attachment.id));
    std::error_code ec;
    if (row && std::filesystem::is_regular_file(target, ec)) return {};

    VX_ASSIGN_OR_RETURN(std::vector<uint8_t> bytes, detail::read_whole_file(downloaded));
    std::string digest = sha256_hex(bytes);
    if (attachment.checksum && *attachment.checksum != digest) {
      return NativeError::persistence("Attachment " + utf8::quoted_value(attachment.id) +
                                      " failed its checksum after download");
    }
    // The file is in place and flushed before the row commits, and is gone
    // again when the row does not.
    detail::StagedFiles files(attachments_dir_);
    VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
    {
      // An upsert, not a replace: a replaced row would take its links with it.
      VX_ASSIGN_OR_RETURN(
          Statement s,
          prepare(
              "INSERT INTO attachments(id, original_name, media_type, byte_length, "
              "owned_relative_path, created_at, checksum) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
              "ON CONFLICT(id) DO UPDATE SET original_name = excluded.original_name, media_type "
              "= excluded.media_type, byte_length = excluded.byte_length, owned_relative_path = "
              "excluded.owned_relative_path, created_at = excluded.created_at, checksum = "
              "excluded.checksum"));
      s.bind(1, std::string_view(attachment.id))
          .bind(2, std::string_view(attachment.original_name));
      s.bind(3, std::string_view(attachment.media_type));
      s.bind(4, static_cast<int64_t>(bytes.size()));
      s.bind(5, std::string_view("attachments/" + attachment.id));
      s.bind(6, attachment.created_at).bind(7, std::string_view(digest));
      VX_TRY(s.run());
    }
    VX_TRY(files.put(attachment.id, bytes));
    return files.commit(tx);
  });
}

int64_t Database::change_count() const {
  return sqlite3_total_changes64(conn_);
}

}  // namespace vx
