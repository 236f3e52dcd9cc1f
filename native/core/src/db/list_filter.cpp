/*
 * Tests note rows one at a time against a query and copies rows into summaries that own their
 * text. The constructor settles what depends only on the query and the folders, so passes() is
 * left with a text search and a few comparisons. A filter reuses one text buffer between rows,
 * which is why passes() is not const.
 */
#include "db/list_filter.h"

#include "db/search_index.h"
#include "text/lower_case.h"
#include "text/plain_text.h"
#include "vx/database.h"
#include "vx/utf8.h"

namespace vx::detail {

ListFilter::ListFilter(const NoteQuery& query, const std::vector<Folder>& folders)
    : kind_(query.scope.kind),
      widened_(query.search_scope && *query.search_scope == "all" && query.search) {
  if (query.search && !utf8::trim(*query.search).empty()) {
    needle_ = std::string(utf8::trim(lower_case(*query.search)));
  }
  for (const Folder& f : folders) {
    if (f.protected_role && *f.protected_role == "inbox") {
      inbox_id_ = f.id;
      break;
    }
  }
  if (!widened_ && kind_ == NoteScopeKind::Folder) {
    std::set<std::string> ids = folder_scope_ids(folders, query.scope.folder_id);
    scope_ids_.insert(ids.begin(), ids.end());
  }
}

bool ListFilter::passes(const NoteRowView& n) {
  if (needle_) {
    search_index::search_text(n.title, n.plain_text, haystack_);
    if (haystack_.find(*needle_) == std::string::npos) return false;
  }
  // A widened search drops the folder and inbox limits: under All, Inbox or Folder, every active
  // note holding the text passes.
  if (widened_) {
    if (kind_ == NoteScopeKind::Archive) return n.archived();
    if (kind_ == NoteScopeKind::Trash) return n.in_trash();
    return n.active();
  }
  // Trash is tested before the archive, so a trashed note that also has archived_at set is listed
  // under Trash alone.
  if (n.in_trash()) return kind_ == NoteScopeKind::Trash;
  if (n.archived_at) return kind_ == NoteScopeKind::Archive;
  switch (kind_) {
    case NoteScopeKind::All:
      return true;
    case NoteScopeKind::Inbox:
      return inbox_id_ && n.folder_id == *inbox_id_;
    case NoteScopeKind::Folder:
      return scope_ids_.find(n.folder_id) != scope_ids_.end();
    case NoteScopeKind::Archive:
    case NoteScopeKind::Trash:
      return false;
  }
  return false;
}

void write_summary(const NoteRowView& n, NoteSummary& c) {
  c.id = std::string(n.id);
  c.folder_id = std::string(n.folder_id);
  c.title = std::string(n.title);
  c.preview = preview(n.plain_text);
  c.updated_at = n.updated_at;
  c.created_at = n.created_at;
  c.revision = n.revision;
  c.archived_at = n.archived_at;
  c.trashed_at = n.trashed_at;
}

}  // namespace vx::detail
