/*
 * Keeps the folder tree: pure helpers work out order and ancestry from a loaded list of folders,
 * and the Database methods read and change the rows. Writers validate first, usually against a
 * fresh list_folders or get_folder, and then check the number of changed rows in case the folder
 * has gone in the meantime. Moving and reordering share reorder_within_parent, which renumbers one
 * sibling group and relies on its caller for the transaction. Folders with a protected role can be
 * neither moved to another parent nor deleted.
 */
#include <algorithm>
#include <unordered_set>

#include "db/row_columns.h"
#include "db/row_writers.h"
#include "db/store_internal.h"
#include "vx/utf8.h"
#include "vx/uuid.h"

namespace vx {

using detail::guarded;
using detail::Statement;

// Ids break ties, so two siblings that both have order 2 still come out in the same sequence every
// time.
bool sort_siblings(const Folder& a, const Folder& b) {
  if (a.sibling_order != b.sibling_order) return a.sibling_order < b.sibling_order;
  return a.id < b.id;
}

// The pointers refer into `folders`, which must outlive the result and stay unmodified. An empty
// parent_id selects the top-level folders.
std::vector<const Folder*> children_of(const std::vector<Folder>& folders,
                                       const std::optional<std::string>& parent_id) {
  std::vector<const Folder*> out;
  for (const Folder& f : folders) {
    if (f.parent_id == parent_id) out.push_back(&f);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Folder* a, const Folder* b) { return sort_siblings(*a, *b); });
  return out;
}

// Leaves out `id` itself and returns an empty list for an unknown id or a folder without children.
// The map keys and the stack are views into the strings of `folders`, so only the returned ids are
// copies.
std::vector<std::string> descendant_ids(const std::vector<Folder>& folders, std::string_view id) {
  // Index children by parent once, so that the walk stays linear.
  std::unordered_map<std::string_view, std::vector<const Folder*>> children;
  for (const Folder& f : folders) {
    if (f.parent_id) children[*f.parent_id].push_back(&f);
  }
  for (auto& [parent, list] : children) {
    std::stable_sort(list.begin(), list.end(),
                     [](const Folder* a, const Folder* b) { return sort_siblings(*a, *b); });
  }
  std::vector<std::string> out;
  // The visited set keeps a corrupted table whose parents form a cycle from
  // hanging the walk.
  std::unordered_set<std::string_view> visited{id};
  std::vector<std::string_view> stack;
  auto push_children = [&](std::string_view parent) {
    auto it = children.find(parent);
    if (it == children.end()) return;
    for (const Folder* child : it->second) {
      // A folder is pushed only the first time it is seen. As `id` starts out visited, A -> B -> A
      // yields just B for A.
      if (visited.insert(child->id).second) stack.push_back(child->id);
    }
  };
  push_children(id);
  while (!stack.empty()) {
    std::string_view current = stack.back();
    stack.pop_back();
    push_children(current);
    // A parent is listed before its descendants, and the last sibling first: with children A and
    // B, and C under A, the result is B, A, C.
    out.emplace_back(current);
  }
  return out;
}

// Includes `id` even when no such folder is in the list, so the set is never empty.
std::set<std::string> folder_scope_ids(const std::vector<Folder>& folders, std::string_view id) {
  std::vector<std::string> ids = descendant_ids(folders, id);
  std::set<std::string> out(ids.begin(), ids.end());
  out.emplace(id);
  return out;
}

// An id counts as its own match without being looked up.
bool is_self_or_descendant(const std::vector<Folder>& folders, std::string_view ancestor_id,
                           std::string_view candidate_id) {
  if (ancestor_id == candidate_id) return true;
  std::vector<std::string> ids = descendant_ids(folders, ancestor_id);
  return std::find(ids.begin(), ids.end(), candidate_id) != ids.end();
}

namespace {

// The trimmed view points into the caller's text, so an owned copy is returned. A name of nothing
// but whitespace is rejected as empty.
Result<std::string> trimmed_name(std::string_view name) {
  std::string_view t = utf8::trim(name);
  if (t.empty()) return NativeError::validation("Folder name cannot be empty");
  return std::string(t);
}

// Returns null when the id is absent; otherwise the pointer is valid only while the vector is
// unchanged.
const Folder* find_folder(const std::vector<Folder>& folders, std::string_view id) {
  for (const Folder& f : folders) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

}  // namespace

Result<std::vector<Folder>> Database::list_folders() {
  return guarded([&]() -> Result<std::vector<Folder>> {
    VX_ASSIGN_OR_RETURN(Statement s, prepare(detail::select_sql<Folder>("folders")));
    VX_ASSIGN_OR_RETURN(std::vector<Folder> folders,
                        collect_rows<Folder>(s, detail::read_folder_row));
    // Sorted across the whole table, so folders of different parents are interleaved; children_of
    // picks out one parent's group.
    std::stable_sort(folders.begin(), folders.end(), sort_siblings);
    return folders;
  });
}

Result<Folder> Database::get_folder(std::string_view id) {
  return guarded([&]() -> Result<Folder> {
    VX_ASSIGN_OR_RETURN(Statement s,
                        prepare(detail::select_sql<Folder>("folders") + " WHERE id = ?1"));
    s.bind(1, id);
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    if (!row) return NativeError::not_found("Folder " + utf8::quoted_value(id));
    return detail::read_folder_row(s);
  });
}

// The new folder goes last among its siblings, and the row is read back so that the caller gets
// what was stored.
Result<Folder> Database::create_folder(std::string_view name,
                                       const std::optional<std::string>& parent_id, int64_t now) {
  return guarded([&]() -> Result<Folder> {
    VX_ASSIGN_OR_RETURN(std::string clean, trimmed_name(name));
    VX_ASSIGN_OR_RETURN(std::vector<Folder> folders, list_folders());
    if (parent_id && !find_folder(folders, *parent_id)) {
      return NativeError::not_found("Parent folder " + utf8::quoted_value(*parent_id));
    }
    int64_t order = 0;
    std::vector<const Folder*> siblings = children_of(folders, parent_id);
    if (!siblings.empty()) {
      // Uses the highest order, not the count, because deletions and moves leave gaps: orders 0, 1
      // and 4 give 5, where the count would give 3 and place the folder before the last one.
      int64_t highest = siblings.front()->sibling_order;
      for (const Folder* f : siblings) highest = std::max(highest, f->sibling_order);
      order = highest + 1;
    }
    std::string id = new_uuid_v4();
    VX_TRY(detail::insert_folder_row(*cache_, {.id = id,
                                               .parent_id = parent_id,
                                               .name = clean,
                                               .sibling_order = order,
                                               .created_at = now,
                                               .updated_at = now,
                                               .protected_role = std::nullopt}));
    return get_folder(id);
  });
}

// There is no role check, so a protected folder can be renamed; its role stays as it was.
Result<Folder> Database::rename_folder(std::string_view id, std::string_view name, int64_t now) {
  return guarded([&]() -> Result<Folder> {
    VX_ASSIGN_OR_RETURN(std::string clean, trimmed_name(name));
    {
      VX_ASSIGN_OR_RETURN(Statement s,
                          prepare("UPDATE folders SET name = ?2, updated_at = ?3 WHERE id = ?1"));
      s.bind(1, id).bind(2, std::string_view(clean)).bind(3, now);
      VX_TRY(s.run());
      // The update doubles as the existence check: no changed row means no such folder.
      if (s.changes() == 0) return NativeError::not_found("Folder " + utf8::quoted_value(id));
    }
    return get_folder(id);
  });
}

// Puts `id` at `index` among the children of `parent_id` and renumbers the group from 0. It writes
// one row at a time and opens no transaction, so the caller must hold one or a failure could leave
// the group half renumbered. updated_at is not touched.
Status Database::reorder_within_parent(std::string_view id,
                                       const std::optional<std::string>& parent_id, int64_t index) {
  std::vector<std::string> order;
  {
    // `id` is left out, so `index` counts positions among the other siblings. The ids are all
    // collected before the updates begin, since those change the column this query sorts by.
    VX_ASSIGN_OR_RETURN(Statement s,
                        prepare("SELECT id, sibling_order FROM folders WHERE ((?1 IS NULL AND "
                                "parent_id IS NULL) OR parent_id = ?1) AND id != ?2 ORDER BY "
                                "sibling_order, id"));
    s.bind(1, parent_id).bind(2, id);
    while (true) {
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (!row) break;
      VX_ASSIGN_OR_RETURN(std::string sibling, s.text(0));
      order.push_back(std::move(sibling));
    }
  }
  int64_t count = static_cast<int64_t>(order.size());
  // With siblings A and B, index 0 puts C first, index 9 is clamped to 2 and puts it last, and a
  // negative index acts as 0.
  int64_t at = std::clamp<int64_t>(index, 0, count);
  order.insert(order.begin() + at, std::string(id));
  for (std::size_t p = 0; p < order.size(); ++p) {
    VX_ASSIGN_OR_RETURN(Statement s,
                        prepare("UPDATE folders SET sibling_order = ?2 WHERE id = ?1"));
    // The position in the list becomes the order, which also closes earlier gaps.
    s.bind(1, std::string_view(order[p])).bind(2, static_cast<int64_t>(p));
    VX_TRY(s.run());
    // A folder removed by another connection since it was looked up.
    if (s.changes() == 0) return NativeError::not_found("Folder " + utf8::quoted_value(order[p]));
  }
  return {};
}

// The checks run on a loaded list before the transaction begins. The old parent's remaining
// children keep their numbers, and a gap there does not disturb the sort.
Status Database::move_folder(std::string_view id, const std::optional<std::string>& new_parent_id,
                             int64_t index, int64_t now) {
  return guarded([&]() -> Status {
    VX_ASSIGN_OR_RETURN(std::vector<Folder> folders, list_folders());
    const Folder* folder = find_folder(folders, id);
    if (!folder) return NativeError::not_found("Folder " + utf8::quoted_value(id));
    if (folder->protected_role) {
      return NativeError::validation("The " + utf8::quoted_value(folder->name) +
                                     " folder is protected and cannot be moved");
    }
    if (new_parent_id) {
      if (!find_folder(folders, *new_parent_id)) {
        return NativeError::not_found("Parent " + utf8::quoted_value(*new_parent_id));
      }
      if (*new_parent_id == id) return NativeError::validation("A folder cannot be its own parent");
      // Without this check, moving A under its own child B would form a cycle cut off from the top
      // level.
      if (is_self_or_descendant(folders, id, *new_parent_id)) {
        return NativeError::validation("Cannot move a folder into its own descendant");
      }
    }
    VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
    {
      // An empty new_parent_id is stored as NULL and makes the folder top-level.
      VX_ASSIGN_OR_RETURN(
          Statement s, prepare("UPDATE folders SET parent_id = ?2, updated_at = ?3 WHERE id = ?1"));
      s.bind(1, id).bind(2, new_parent_id).bind(3, now);
      VX_TRY(s.run());
      if (s.changes() == 0) return NativeError::not_found("Folder " + utf8::quoted_value(id));
    }
    // Shares the transaction with the parent change, so the folder is not committed under a new
    // parent with its old position.
    VX_TRY(reorder_within_parent(id, new_parent_id, index));
    return tx.commit();
  });
}

// The parent comes from the stored row, so this changes position only; protected folders are
// allowed.
Status Database::reorder_folder(std::string_view id, int64_t index) {
  return guarded([&]() -> Status {
    VX_ASSIGN_OR_RETURN(Folder folder, get_folder(id));
    VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
    VX_TRY(reorder_within_parent(id, folder.parent_id, index));
    return tx.commit();
  });
}

// Deletes only an empty, unprotected folder; nothing is removed along with it.
Status Database::delete_folder(std::string_view id) {
  return guarded([&]() -> Status {
    VX_ASSIGN_OR_RETURN(Folder folder, get_folder(id));
    if (folder.protected_role) {
      return NativeError::validation(utf8::quoted_value(folder.name) +
                                     " is protected and cannot be deleted");
    }
    // Both queries take the folder id as ?1.
    auto count = [&](const char* sql) -> Result<int64_t> {
      VX_ASSIGN_OR_RETURN(Statement s, prepare(sql));
      s.bind(1, id);
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (!row) return int64_t{0};
      return s.int64(0);
    };
    VX_ASSIGN_OR_RETURN(int64_t subfolders,
                        count("SELECT COUNT(*) FROM folders WHERE parent_id = ?1"));
    // Subfolders are tested before notes, so a folder holding both reports the subfolders.
    if (subfolders > 0) {
      return NativeError::validation("This folder has subfolders. Move or delete them first.");
    }
    VX_ASSIGN_OR_RETURN(int64_t notes, count("SELECT COUNT(*) FROM notes WHERE folder_id = ?1"));
    if (notes > 0) {
      return NativeError::validation(
          "This folder still contains notes. Move them elsewhere first.");
    }
    VX_ASSIGN_OR_RETURN(Statement s, prepare("DELETE FROM folders WHERE id = ?1"));
    s.bind(1, id);
    VX_TRY(s.run());
    if (s.changes() == 0) return NativeError::not_found("Folder " + utf8::quoted_value(id));
    return {};
  });
}

}  // namespace vx
