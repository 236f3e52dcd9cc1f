/*
 * Writes notes, folders and attachments received through sync into the local database, and removes
 * folders that are no longer used. References that cannot be met here are adjusted: a note whose
 * folder is unknown goes to the Inbox, a folder with an unusable parent goes to the top level, and
 * links to unknown attachments are skipped. Notes and attachments change several things at once
 * and so run in a transaction, while a folder change is a single write.
 */
#include "db/row_writers.h"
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

// Takes the result of prepare as it is, so callers can nest the call and a failed prepare is
// returned from here. The statement must have the id as its first parameter.
Result<bool> has_row(Result<Statement> prepared, std::string_view id) {
  VX_ASSIGN_OR_RETURN(Statement s, std::move(prepared));
  s.bind(1, id);
  return s.step();
}

}  // namespace

Status Database::apply_remote_note(const RemoteNote& note) {
  return guarded([&]() -> Status {
    // The id and the nesting depth are checked before the document is walked and before the
    // transaction begins, so a refused note changes nothing.
    VX_TRY(validate_id(note.id));
    VX_TRY(check_document_depth(note.content));
    std::string folder = note.folder_id;
    VX_ASSIGN_OR_RETURN(bool folder_exists,
                        has_row(prepare("SELECT 1 FROM folders WHERE id = ?1"), note.folder_id));
    if (!folder_exists) {
      // The fallback is looked up by its protected role and not by a fixed id.
      VX_ASSIGN_OR_RETURN(Statement s,
                          prepare("SELECT id FROM folders WHERE protected_role = 'inbox' LIMIT 1"));
      VX_ASSIGN_OR_RETURN(bool found, s.step());
      if (!found) return NativeError::not_found("Inbox folder");
      VX_ASSIGN_OR_RETURN(folder, s.text(0));
    }
    std::string plain = derive_plain_text(note.content);
    std::string json = write_content(note.content);

    // Begun before the revision is read, so that the read and the write that depends on it belong
    // to one transaction. An early return below leaves without committing.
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
    // The revision is counted locally: a note stored at revision 4 becomes 5, a new one starts at
    // 1. The timestamps are taken over from the remote note unchanged.
    const detail::NoteRow row{.id = note.id,
                              .folder_id = folder,
                              .title = note.title,
                              .content_json = json,
                              .content_version = note.content_version,
                              .plain_text = plain,
                              .created_at = note.created_at,
                              .updated_at = note.updated_at,
                              .revision = revision ? *revision + 1 : 1,
                              .archived_at = note.archived_at,
                              .trashed_at = note.trashed_at};
    if (revision) {
      // The condition names only the id and no expected revision, so the incoming note replaces
      // the stored one whatever its revision.
      VX_ASSIGN_OR_RETURN(
          Statement s,
          prepare("UPDATE notes SET folder_id = ?2, title = ?3, content_json = ?4, "
                  "content_version = ?5, plain_text = ?6, created_at = ?7, updated_at = ?8, "
                  "revision = ?9, archived_at = ?10, trashed_at = ?11 WHERE id = ?1"));
      s.bind(1, row.id).bind(2, row.folder_id).bind(3, row.title).bind(4, row.content_json);
      s.bind(5, row.content_version).bind(6, row.plain_text).bind(7, row.created_at);
      s.bind(8, row.updated_at).bind(9, row.revision).bind(10, row.archived_at);
      s.bind(11, row.trashed_at);
      VX_TRY(s.run());
      if (s.changes() == 0) return NativeError::not_found("Note " + utf8::quoted_value(note.id));
    } else {
      VX_TRY(detail::insert_note_row(*cache_, row));
    }
    {
      // Links are rebuilt from the incoming list, so one that is no longer listed disappears. With
      // a and b linked, and b and c incoming while c is unknown here, only b remains.
      VX_ASSIGN_OR_RETURN(Statement s, prepare("DELETE FROM note_attachments WHERE note_id = ?1"));
      s.bind(1, std::string_view(note.id));
      VX_TRY(s.run());
    }
    // Only attachments that exist here are linked; the rest arrive later.
    for (const std::string& attachment : note.attachment_ids) {
      // Selecting from attachments inserts nothing when the id is unknown, which avoids a separate
      // lookup. OR IGNORE passes over a row that a uniqueness rule would refuse.
      VX_ASSIGN_OR_RETURN(Statement s,
                          prepare("INSERT OR IGNORE INTO note_attachments(note_id, attachment_id) "
                                  "SELECT ?1, id FROM attachments WHERE id = ?2"));
      s.bind(1, std::string_view(note.id)).bind(2, std::string_view(attachment));
      VX_TRY(s.run());
    }
    // Comes before the commit, so a failure in indexing also keeps the note from being committed.
    VX_TRY(index_pending_notes());
    return tx.commit();
  });
}

Status Database::apply_remote_folder(const Folder& folder) {
  return guarded([&]() -> Status {
    VX_TRY(validate_id(folder.id));
    // The whole list is needed, not just this folder and its parent, because the cycle test
    // follows the tree.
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
    // parent_exists is true only if parent_id holds a value, so the dereference after it is valid.
    // If B lies under A and the incoming A names B as its parent, A goes to the top level.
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
    // A new folder may bring a protected role only under the id "inbox"; for other ids the role is
    // dropped. It matters later, since remove_folder_if_empty refuses a folder that has a role.
    if (folder.id == "inbox" && folder.protected_role) role = folder.protected_role;
    Folder row = folder;
    row.parent_id = std::move(parent);
    row.protected_role = std::move(role);
    return detail::insert_folder_row(*cache_, row);
  });
}

// True means the folder is not there afterwards, which includes one that did not exist to begin
// with. False means it was kept, because it is protected or still holds something.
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
        // One direct subfolder is enough to keep the folder, even if that subfolder is empty
        // itself.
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
    // Comes first because the id is used as a file name in the attachments folder.
    VX_TRY(validate_id(attachment.id));
    VX_ASSIGN_OR_RETURN(std::filesystem::path target, attachment_path(attachment.id));
    VX_ASSIGN_OR_RETURN(bool row,
                        has_row(prepare("SELECT 1 FROM attachments WHERE id = ?1"), attachment.id));
    std::error_code ec;
    // Both the row and the file must be present to stop here, and the download is then not read at
    // all. A row whose file is missing goes on, so that the file is put back. With the error code
    // overload a failed lookup counts as no file instead of throwing.
    if (row && std::filesystem::is_regular_file(target, ec)) return {};

    VX_ASSIGN_OR_RETURN(std::vector<uint8_t> bytes, detail::read_whole_file(downloaded));
    std::string digest = sha256_hex(bytes);
    // Without a checksum in the record there is nothing to compare, and the digest of the
    // downloaded bytes is stored as the checksum.
    if (attachment.checksum && *attachment.checksum != digest) {
      return NativeError::persistence("Attachment " + utf8::quoted_value(attachment.id) +
                                      " failed its checksum after download");
    }
    // A file already under this id (one a lost library left) is never
    // replaced: with the same bytes it is taken as the attachment's own.
    bool adopted = false;
    if (!row && detail::file_exists(target)) {
      Result<std::vector<uint8_t>> present = detail::read_whole_file(target);
      // A file that cannot be read is treated like one with different content, so it is kept and
      // the attachment is refused.
      if (!present.ok() || sha256_hex(*present) != digest) {
        return NativeError::persistence("Attachment " + utf8::quoted_value(attachment.id) +
                                        " was not applied: a different file of that name is "
                                        "in the attachments folder and is kept as it is");
      }
      adopted = true;
    }
    // The file is in place and flushed before the row commits, and is gone
    // again when the row does not.
    detail::StagedFiles files(attachments_dir_);
    VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
    Attachment stored = attachment;
    // Length, path and checksum describe the bytes at hand and override what the record says; the
    // id a1 gives the path attachments/a1.
    stored.byte_length = static_cast<int64_t>(bytes.size());
    stored.owned_relative_path = "attachments/" + attachment.id;
    stored.checksum = std::move(digest);
    // Updates on conflict because the row may already exist when only its file was missing.
    VX_TRY(detail::insert_attachment_row(*cache_, stored, detail::OnConflict::Update));
    // An adopted file already has the right bytes and is never handed to the staged files, so it
    // is not among those they manage.
    if (!adopted) VX_TRY(files.put(attachment.id, bytes));
    return files.commit(tx);
  });
}

}  // namespace vx
