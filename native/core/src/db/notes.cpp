/*
 * Reads notes by id, by page or all at once, and makes the changes to them. A change follows one
 * path: begin a transaction, write the row, run index_pending_notes(), commit, so that the note
 * and its search signatures are stored together. Errors on the way return before the commit. Only
 * save_note tests and raises the revision; moving, archiving and trashing set updated_at but leave
 * the revision alone, so they do not make a pending save fail. create_note and duplicate_note read
 * their new row back after the commit and return that.
 */
#include "db/row_columns.h"
#include "db/row_writers.h"
#include "db/store_internal.h"
#include "text/plain_text.h"
#include "vx/utf8.h"
#include "vx/uuid.h"

namespace vx {

using detail::guarded;
using detail::Statement;

namespace {

// The tail is joined directly to the table name, so it must begin with a space.
std::string note_query(std::string_view tail) {
  return detail::select_sql<RawNoteRow>("notes") + std::string(tail);
}

}  // namespace

Result<std::optional<Note>> Database::get_note(std::string_view id) {
  return guarded([&]() -> Result<std::optional<Note>> {
    VX_ASSIGN_OR_RETURN(Statement s, prepare(note_query(" WHERE id = ?1")));
    s.bind(1, id);
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    // An unknown id is an empty result here, not an error; callers that need the note turn it into
    // not_found.
    if (!row) return std::optional<Note>();
    VX_ASSIGN_OR_RETURN(RawNoteRow raw, detail::map_raw_note_row(s));
    VX_ASSIGN_OR_RETURN(Note note, std::move(raw).into_note());
    return std::optional<Note>(std::move(note));
  });
}

// Pages through the notes in id order: the last id of one page is passed as `after` for the next.
// The comparison is strict, so that note is not repeated, and notes added or deleted between calls
// do not shift the pages. SQLite takes a negative limit as no limit.
Result<std::vector<Note>> Database::notes_after(std::string_view after, int64_t limit) {
  return guarded([&]() -> Result<std::vector<Note>> {
    VX_ASSIGN_OR_RETURN(Statement s, prepare(note_query(" WHERE id > ?1 ORDER BY id LIMIT ?2")));
    s.bind(1, after).bind(2, limit);
    std::vector<Note> notes;
    for (;;) {
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (!row) break;
      VX_ASSIGN_OR_RETURN(RawNoteRow raw, detail::map_raw_note_row(s));
      VX_ASSIGN_OR_RETURN(Note note, std::move(raw).into_note());
      notes.push_back(std::move(note));
    }
    return notes;
  });
}

Result<std::vector<Note>> Database::all_notes() {
  return guarded([&]() -> Result<std::vector<Note>> {
    std::vector<Note> notes;
    // Parsed straight from the row, so no copy of each document's text is made.
    VX_TRY(scan_note_rows([&](const NoteRowView& v) -> std::optional<NativeError> {
      JsonParse parsed = parse_json(v.content_json);
      if (auto* bad = std::get_if<JsonParseError>(&parsed)) return unreadable_content(v.id, *bad);
      // Added only once the content has parsed. An error from any row fails the whole call, and
      // the notes gathered so far are dropped.
      Note& n = notes.emplace_back();
      n.id = std::string(v.id);
      n.folder_id = std::string(v.folder_id);
      n.title = std::string(v.title);
      n.content = std::get<Json>(std::move(parsed));
      n.content_version = v.content_version;
      n.plain_text = std::string(v.plain_text);
      n.created_at = v.created_at;
      n.updated_at = v.updated_at;
      n.revision = v.revision;
      n.archived_at = v.archived_at;
      n.trashed_at = v.trashed_at;
      return std::nullopt;
    }));
    return notes;
  });
}

Result<Note> Database::create_note(std::string_view folder_id, std::string_view title,
                                   const Json& content, int64_t now) {
  return guarded([&]() -> Result<Note> {
    VX_TRY(check_document_depth(content));
    // Called for its error alone, which ends the call before an id is made or a transaction begun.
    VX_TRY(get_folder(folder_id));
    std::string id = new_uuid_v4();
    std::string plain = derive_plain_text(content);
    std::string json = write_content(content);
    {
      VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
      {
        VX_TRY(detail::insert_note_row(
            *cache_, detail::new_note_row(id, folder_id, title, json, plain, now)));
      }
      // Must follow the insert and precede the commit. Were it left out, a row recorded as pending
      // would stay so, and each search would have to read it as a candidate and check its content.
      VX_TRY(index_pending_notes());
      VX_TRY(tx.commit());
    }
    VX_ASSIGN_OR_RETURN(std::optional<Note> note, get_note(id));
    if (!note) return NativeError::not_found("Note " + utf8::quoted_value(id));
    return std::move(*note);
  });
}

Result<SaveReceipt> Database::save_note(const SaveNoteInput& input, int64_t now) {
  return guarded([&]() -> Result<SaveReceipt> {
    VX_TRY(check_document_depth(input.content));
    // Used twice: before the write to turn away a stale save, and after an update that matched no
    // row to learn why. None means the note is gone. The statement ends with each call, so no read
    // is left open when the transaction begins.
    auto current_revision = [&]() -> Result<std::optional<int64_t>> {
      VX_ASSIGN_OR_RETURN(Statement s, prepare("SELECT revision FROM notes WHERE id = ?1"));
      s.bind(1, std::string_view(input.note_id));
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (!row) return std::optional<int64_t>();
      VX_ASSIGN_OR_RETURN(int64_t revision, s.int64(0));
      return std::optional<int64_t>(revision);
    };
    VX_ASSIGN_OR_RETURN(std::optional<int64_t> stored, current_revision());
    if (!stored) return NativeError::not_found("Note " + utf8::quoted_value(input.note_id));
    // A caller who last saw revision 4 while 5 is stored is turned away here, before the text is
    // derived or a write begun.
    if (*stored != input.expected_revision) {
      return NativeError::revision_conflict(input.note_id, input.expected_revision, *stored);
    }
    // An optional hook, called in the gap where another connection can still change the note.
    if (detail::after_revision_read) detail::after_revision_read();
    std::string plain = derive_plain_text(input.content);
    std::string json = write_content(input.content);
    {
      // Begun after the revision read: a transaction whose first statement
      // writes waits for another writer instead of failing on its snapshot.
      VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
      // The WHERE clause tests the revision again at the moment of writing. If 4 was expected and
      // another connection has since stored 5, no row matches and its text is not overwritten;
      // otherwise the note moves to 5.
      VX_ASSIGN_OR_RETURN(
          Statement s,
          prepare("UPDATE notes SET title = ?2, content_json = ?3, content_version = ?4, "
                  "plain_text = ?5, updated_at = ?6, revision = ?7 WHERE id = ?1 AND revision = "
                  "?8"));
      s.bind(1, std::string_view(input.note_id)).bind(2, std::string_view(input.title));
      s.bind(3, std::string_view(json)).bind(4, CONTENT_VERSION).bind(5, std::string_view(plain));
      s.bind(6, now).bind(7, *stored + 1).bind(8, input.expected_revision);
      VX_TRY(s.run());
      // With no row changed, control leaves this block without a commit, and the transaction
      // object is gone before the revision is read again.
      if (s.changes() == 1) {
        VX_TRY(index_pending_notes());
        VX_TRY(tx.commit());
        return SaveReceipt{input.note_id, *stored + 1, now};
      }
    }
    // Another connection wrote the note between the read and the update, so
    // nothing was written: the caller learns the revision it lost to.
    VX_ASSIGN_OR_RETURN(std::optional<int64_t> actual, current_revision());
    if (!actual) return NativeError::not_found("Note " + utf8::quoted_value(input.note_id));
    return NativeError::revision_conflict(input.note_id, input.expected_revision, *actual);
  });
}

Status Database::move_note(std::string_view note_id, std::string_view folder_id, int64_t now) {
  return guarded([&]() -> Status {
    VX_TRY(get_folder(folder_id));
    VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
    {
      // The inner block ends the statement before the index is updated and the transaction
      // committed.
      VX_ASSIGN_OR_RETURN(
          Statement s, prepare("UPDATE notes SET folder_id = ?2, updated_at = ?3 WHERE id = ?1"));
      s.bind(1, note_id).bind(2, folder_id).bind(3, now);
      VX_TRY(s.run());
      if (s.changes() == 0) return NativeError::not_found("Note " + utf8::quoted_value(note_id));
    }
    VX_TRY(index_pending_notes());
    return tx.commit();
  });
}

namespace {}  // namespace

// The statement passed in must take the note id as ?1, the mark as ?2 and the update time as ?3. A
// set flag is stored as the time `now` and a cleared one as NULL, so setting a flag that is
// already set replaces its time.
Status Database::set_flag(std::string_view sql, std::string_view note_id, bool flag, int64_t now) {
  VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
  {
    VX_ASSIGN_OR_RETURN(Statement s, prepare(sql));
    s.bind(1, note_id).bind(2, flag ? std::optional<int64_t>(now) : std::nullopt).bind(3, now);
    VX_TRY(s.run());
    if (s.changes() == 0) return NativeError::not_found("Note " + utf8::quoted_value(note_id));
  }
  VX_TRY(index_pending_notes());
  return tx.commit();
}

Status Database::set_archived(std::string_view note_id, bool archived, int64_t now) {
  return guarded([&]() -> Status {
    return set_flag("UPDATE notes SET archived_at = ?2, updated_at = ?3 WHERE id = ?1", note_id,
                    archived, now);
  });
}

// Leaves archived_at as it is, so an archived note that is trashed and later restored is back in
// the archive.
Status Database::set_trashed(std::string_view note_id, bool trashed, int64_t now) {
  return guarded([&]() -> Status {
    return set_flag("UPDATE notes SET trashed_at = ?2, updated_at = ?3 WHERE id = ?1", note_id,
                    trashed, now);
  });
}

Result<Note> Database::duplicate_note(std::string_view id, int64_t now) {
  return guarded([&]() -> Result<Note> {
    VX_ASSIGN_OR_RETURN(std::optional<Note> source, get_note(id));
    if (!source) return NativeError::not_found("Note " + utf8::quoted_value(id));
    std::string copy_id = new_uuid_v4();
    // The suffix is added each time: a copy of "Plan (copy)" is titled "Plan (copy) (copy)".
    std::string title = source->title.empty() ? "Untitled (copy)" : source->title + " (copy)";
    std::string json = write_content(source->content);
    {
      VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
      {
        // The copy starts as a new note in the source's folder, at revision 1 and neither archived
        // nor trashed, whatever the source is. Its plain text is taken over rather than derived
        // again, since the content is the same.
        VX_TRY(
            detail::insert_note_row(*cache_, detail::new_note_row(copy_id, source->folder_id, title,
                                                                  json, source->plain_text, now)));
      }
      {
        // Only the links are copied, so both notes share the same attachment rows. A source
        // without attachments inserts nothing, which is no error.
        VX_ASSIGN_OR_RETURN(Statement s,
                            prepare("INSERT INTO note_attachments(note_id, attachment_id) SELECT "
                                    "?1, attachment_id FROM note_attachments WHERE note_id = ?2"));
        s.bind(1, std::string_view(copy_id)).bind(2, id);
        VX_TRY(s.run());
      }
      VX_TRY(index_pending_notes());
      VX_TRY(tx.commit());
    }
    VX_ASSIGN_OR_RETURN(std::optional<Note> copy, get_note(copy_id));
    if (!copy) return NativeError::not_found("Note " + utf8::quoted_value(copy_id));
    return std::move(*copy);
  });
}

}  // namespace vx
