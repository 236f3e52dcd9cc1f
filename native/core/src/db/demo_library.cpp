/*
 * Fills an empty library with a small folder tree and sample notes, and on later opens gives
 * matching rows of an already filled library the fixed ids from the two tables here. seed_if_new
 * is the entry point: it asks initialized() for the stored flag, then either inserts the rows,
 * sets the flag and indexes the notes, or hands over to migrate_legacy_seed_ids. Both paths do
 * their writes in one transaction and commit last. The tables serve both paths, so their ids,
 * names and titles are lookup keys as well as content.
 */
#include "db/commit_log.h"
#include "db/row_writers.h"
#include "db/store_internal.h"

namespace vx {

using detail::guarded;
using detail::Statement;

namespace {

// 24 * 60 * 60 * 1000 milliseconds; timestamps here are in milliseconds.
constexpr int64_t kDayMs = 86'400'000;

struct DemoFolder {
  std::string_view id;
  std::string_view name;
  std::optional<std::string_view> parent;
  // Position among folders with the same parent, so the numbering restarts at 0 under each parent.
  int64_t order;
};

// Parents before children: re-keying relies on it.
constexpr DemoFolder kDemoFolders[] = {
    {"inbox", "Inbox", std::nullopt, 0},
    {"seed-folder-work", "Work", std::nullopt, 1},
    {"seed-folder-product", "Product", "seed-folder-work", 0},
    {"seed-folder-design", "Design", "seed-folder-work", 1},
    {"seed-folder-engineering", "Engineering", "seed-folder-work", 2},
    {"seed-folder-products", "Products", std::nullopt, 2},
    {"seed-folder-vexalune", "Vexalune", "seed-folder-products", 0},
    {"seed-folder-tessarine", "Tessarine", "seed-folder-products", 1},
    {"seed-folder-ideas", "Ideas", "seed-folder-products", 2},
    {"seed-folder-research", "Research", std::nullopt, 3},
};

struct DemoNote {
  std::string_view id;
  std::string_view title;
  // Must be an id from kDemoFolders, whose rows are written or re-keyed before the notes.
  std::string_view folder;
  // Whole days subtracted from the seeding time, which spreads the notes over the past week.
  int64_t age_days;
  std::string_view body;
};

// Migration finds an older copy by exact title and folder id, so changing a title here stops such
// copies from matching.
constexpr DemoNote kDemoNotes[] = {
    {"seed-note-1", "Vexalune \xe2\x80\x94 a calmer place to think", "seed-folder-vexalune", 0,
     "Vexalune brings back the directness of a great desktop notebook: a real hierarchy, one "
     "clear list, and a generous page for writing."},
    {"seed-note-2", "Design principles", "seed-folder-design", 1,
     "Calm surfaces, readable typography, compact controls, and no dashboard between you and your "
     "notes."},
    {"seed-note-3", "Storage adapter", "seed-folder-engineering", 2,
     "The app stores state behind a small repository boundary. Browser mode uses IndexedDB, and "
     "desktop mode uses real SQLite through the desktop shell's commands."},
    {"seed-note-4", "Quick capture ideas", "inbox", 3,
     "Keyboard shortcut, menu bar capture, and a small floating note window."},
    {"seed-note-5", "Tessarine integration", "seed-folder-tessarine", 5,
     "Notes can later appear as a source inside Tessarine while Vexalune remains the owner of its "
     "data."},
    {"seed-note-6", "What old note apps got right", "seed-folder-research", 7,
     "Visible hierarchy, predictable navigation, immediate editing, and almost no ceremony."},
};

// One paragraph holding the body as a single text node.
Json demo_document(std::string_view body) {
  Json text = {{"type", "text"}, {"text", std::string(body)}};
  // Json::array keeps the content a list even though it has a single child.
  Json paragraph = {{"type", "paragraph"}, {"content", Json::array({text})}};
  return {{"type", "doc"}, {"content", Json::array({paragraph})}};
}

}  // namespace

Result<bool> Database::initialized() {
  return guarded([&]() -> Result<bool> {
    VX_ASSIGN_OR_RETURN(Statement s,
                        prepare("SELECT value FROM schema_meta WHERE key = 'initialized'"));
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    // A missing row means the library was never seeded; a value other than "true" counts the same.
    if (!row) return false;
    VX_ASSIGN_OR_RETURN(std::string_view value, s.text_view(0));
    return value == "true";
  });
}

Status Database::seed_if_new(int64_t now) {
  return guarded([&]() -> Status {
    VX_ASSIGN_OR_RETURN(bool done, initialized());
    // A library that cannot be written is shown as it is.
    if (read_only_) {
      // A seeded library opens without the id migration, which would have to write.
      if (done) return {};
      return NativeError::persistence("The library cannot be opened: " + *read_only_ +
                                      ", and it holds no library yet");
    }
    if (done) return migrate_legacy_seed_ids();

    // The flag is written with the rows: a failure between the two must not
    // leave a library that seeds again, and fails, on every later open.
    VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
    for (const DemoFolder& f : kDemoFolders) {
      // The inbox alone gets a protected role, which is what move_folder and delete_folder test
      // and what migration searches by.
      VX_TRY(detail::insert_folder_row(
          *cache_,
          {.id = std::string(f.id),
           .parent_id = f.parent ? std::optional<std::string>(*f.parent) : std::nullopt,
           .name = std::string(f.name),
           .sibling_order = f.order,
           .created_at = now,
           .updated_at = now,
           .protected_role = f.id == "inbox" ? std::optional<std::string>(f.id) : std::nullopt}));
    }
    for (const DemoNote& n : kDemoNotes) {
      std::string json = write_content(demo_document(n.body));
      // An age of 7 gives now - 604,800,000; an age of 0 gives now itself.
      int64_t at = now - n.age_days * kDayMs;
      // The body is passed twice, as document JSON and as plain text.
      VX_TRY(detail::insert_note_row(
          *cache_, detail::new_note_row(n.id, n.folder, n.title, json, n.body, at)));
    }
    VX_TRY(mark_initialized());
    VX_TRY(index_pending_notes());
    return tx.commit();
  });
}

// Safe to repeat on every open: an id that is already present is skipped, so a migrated library
// costs only lookups. A row with no match is skipped too, so a sample the user deleted does not
// come back.
Status Database::migrate_legacy_seed_ids() {
  VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
  // Ids change while rows still point at them; the references are checked
  // at the commit, once every pointer has followed.
  VX_TRY(exec("PRAGMA defer_foreign_keys = ON;"));

  auto exists = [&](std::string_view sql, std::string_view id) -> Result<bool> {
    VX_ASSIGN_OR_RETURN(Statement s, prepare(sql));
    s.bind(1, id);
    return s.step();
  };
  // Gives an empty optional when the query finds no row, which callers treat as nothing to migrate
  // rather than as an error.
  auto first_id = [&](Statement& s) -> Result<std::optional<std::string>> {
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    if (!row) return std::optional<std::string>();
    VX_ASSIGN_OR_RETURN(std::string id, s.text(0));
    return std::optional<std::string>(std::move(id));
  };
  // Takes the new id before the old one, matching ?1 and ?2 in the updates below.
  auto run = [&](std::string_view sql, std::string_view to, std::string_view from) -> Status {
    VX_ASSIGN_OR_RETURN(Statement s, prepare(sql));
    s.bind(1, to).bind(2, from);
    return s.run();
  };

  // Going parents first matters: "Product" is searched under "seed-folder-work", an id that exists
  // only once "Work" has been re-keyed.
  for (const DemoFolder& f : kDemoFolders) {
    VX_ASSIGN_OR_RETURN(bool present, exists("SELECT 1 FROM folders WHERE id = ?1", f.id));
    if (present) continue;
    std::optional<std::string> candidate;
    if (f.id == "inbox") {
      // Searched by role, not name, so a renamed inbox is still found.
      VX_ASSIGN_OR_RETURN(Statement s,
                          prepare("SELECT id FROM folders WHERE protected_role = 'inbox' LIMIT 1"));
      VX_ASSIGN_OR_RETURN(candidate, first_id(s));
    } else {
      // Equal timestamps pick out folders not renamed or moved since creation, as both operations
      // stamp updated_at. The explicit NULL test is needed for top-level folders because
      // "parent_id = NULL" is never true in SQL.
      VX_ASSIGN_OR_RETURN(
          Statement s,
          prepare("SELECT id FROM folders WHERE name = ?1 AND ((?2 IS NULL AND parent_id IS NULL) "
                  "OR parent_id = ?2) AND protected_role IS NULL AND created_at = updated_at "
                  "LIMIT 1"));
      s.bind(1, f.name).bind(2, f.parent);
      VX_ASSIGN_OR_RETURN(candidate, first_id(s));
    }
    if (!candidate) continue;
    VX_TRY(run("UPDATE folders SET id = ?1 WHERE id = ?2", f.id, *candidate));
    // Child folders and notes hold the old id, so both must follow before the commit checks the
    // references.
    VX_TRY(run("UPDATE folders SET parent_id = ?1 WHERE parent_id = ?2", f.id, *candidate));
    VX_TRY(run("UPDATE notes SET folder_id = ?1 WHERE folder_id = ?2", f.id, *candidate));
  }

  for (const DemoNote& n : kDemoNotes) {
    VX_ASSIGN_OR_RETURN(bool present, exists("SELECT 1 FROM notes WHERE id = ?1", n.id));
    if (present) continue;
    // The folder is matched by its new id, so this loop has to come after the folder loop. Notes
    // with attachments are left out because the update below changes notes.id alone and would
    // leave their note_attachments rows on the old id.
    VX_ASSIGN_OR_RETURN(
        Statement s,
        prepare("SELECT id FROM notes WHERE title = ?1 AND folder_id = ?2 AND revision = 1 AND "
                "archived_at IS NULL AND trashed_at IS NULL AND NOT EXISTS (SELECT 1 FROM "
                "note_attachments WHERE note_id = notes.id) LIMIT 1"));
    s.bind(1, n.title).bind(2, n.folder);
    VX_ASSIGN_OR_RETURN(std::optional<std::string> candidate, first_id(s));
    if (!candidate) continue;
    VX_TRY(run("UPDATE notes SET id = ?1 WHERE id = ?2", n.id, *candidate));
    // The row keeps its place under a new id: the old id cannot be named.
    commits_->pending.unlisted = true;
  }
  VX_TRY(index_pending_notes());
  return tx.commit();
}

}  // namespace vx
