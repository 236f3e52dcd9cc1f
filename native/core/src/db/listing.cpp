/*
 * Answers what the note lists need: the sorted summaries of a query, the lists that hold one note,
 * and the counts beside the folders. ListFilter decides membership for both list_notes and
 * listed_note, and comes_first is the one order behind sort_notes and list_notes. counts() sorts
 * rows into trash, archive and active by its own tests, which must stay in step with ListFilter,
 * or a count would differ from the length of its list.
 */
#include <algorithm>
#include <map>

#include "db/list_filter.h"
#include "db/row_columns.h"
#include "db/search_index.h"
#include "db/store_internal.h"
#include "text/lower_case.h"
#include "text/plain_text.h"
#include "vx/utf8.h"

namespace vx {

using detail::guarded;
using detail::Statement;

// After the first error from visit the callback is not called again, but the remaining rows are
// still read. A later row that cannot be read therefore fails the scan with its own error, ahead
// of the one from visit.
Status Database::scan_note_rows(
    const std::function<std::optional<NativeError>(const NoteRowView&)>& visit) {
  VX_ASSIGN_OR_RETURN(Statement s, prepare(detail::select_sql<NoteRowView>("notes")));
  std::optional<NativeError> unreadable;
  while (true) {
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    if (!row) break;
    VX_ASSIGN_OR_RETURN(NoteRowView v, detail::read_note_row_view(s));
    if (!unreadable) unreadable = visit(v);
  }
  if (unreadable) return *unreadable;
  return {};
}

namespace {

const Folder* inbox_folder(const std::vector<Folder>& folders) {
  for (const Folder& f : folders) {
    if (f.protected_role && *f.protected_role == "inbox") return &f;
  }
  return nullptr;
}

// Caps the reserve at 4,194,304 summaries, so that widely scattered row ids cannot ask for a huge
// allocation. A longer list still grows past it.
constexpr int64_t kMostReserved = int64_t{1} << 22;

// The order of two notes under a sort, from the values it looks at.
bool comes_first(bool ascending, bool by_title, const std::string& title_a, int64_t updated_a,
                 std::string_view id_a, const std::string& title_b, int64_t updated_b,
                 std::string_view id_b) {
  // Equal titles fall back to updated_at and then to the id, so notes with different ids do not
  // tie. Descending reverses the whole chain, ids included.
  int c = 0;
  if (by_title) c = title_a.compare(title_b);
  if (c == 0) c = updated_a < updated_b ? -1 : updated_a > updated_b ? 1 : 0;
  if (c == 0) c = id_a.compare(id_b);
  return ascending ? c < 0 : c > 0;
}

}  // namespace

// A key other than "title" sorts by updated_at, and a direction other than "asc" sorts descending.
// list_notes reads the two settings the same way.
bool sort_notes(const NoteSort& sort, const Note& a, const Note& b) {
  bool by_title = sort.key == "title";
  std::string ta = by_title ? lower_case(a.title) : std::string();
  std::string tb = by_title ? lower_case(b.title) : std::string();
  return comes_first(sort.direction == "asc", by_title, ta, a.updated_at, a.id, tb, b.updated_at,
                     b.id);
}

Result<std::vector<NoteSummary>> Database::list_notes(const NoteQuery& query,
                                                      const StopCheck& stop) {
  return guarded([&]() -> Result<std::vector<NoteSummary>> {
    if (stop && stop()) return stopped_listing();
    VX_ASSIGN_OR_RETURN(std::vector<Folder> folders, list_folders());
    detail::ListFilter filter(query, folders);
    const bool by_title = query.sort.key == "title";
    const bool ascending = query.sort.direction == "asc";

    // Summaries are kept in row order and put in sort order in place, so no
    // second copy of a long list is made.
    std::vector<NoteSummary> out;
    std::vector<std::string> title_keys;  // lower-cased titles, for the title sort
    {
      // Room for as many notes as the row ids span: capacity that is never
      // written takes no memory, and a long list is not moved as it grows.
      VX_ASSIGN_OR_RETURN(Statement s, prepare("SELECT (SELECT max(rowid) FROM notes) - "
                                               "(SELECT min(rowid) FROM notes) + 1"));
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      // Row ids 5 to 9 give a span of 9 - 5 + 1 = 5, gaps included. An empty table gives NULL, and
      // a span that overflows becomes a floating-point number in SQLite; neither reserves
      // anything.
      if (row && s.column_type(0) == SQLITE_INTEGER) {
        VX_ASSIGN_OR_RETURN(int64_t span, s.int64(0));
        out.reserve(static_cast<std::size_t>(std::clamp<int64_t>(span, 0, kMostReserved)));
      }
    }
    VX_TRY(scan_notes_holding(
        filter.needle() ? std::string_view(*filter.needle()) : std::string_view(),
        [&](const NoteRowView& n) {
          // The scan hands over candidates that may lack the needle, so passes() still looks for
          // the text itself.
          if (!filter.passes(n)) return;
          detail::write_summary(n, out.emplace_back());
          // Added in step with `out`, so title_keys[i] belongs to out[i] until the summaries are
          // moved into sort order.
          if (by_title) lower_case_into(n.title, title_keys.emplace_back());
        },
        false, stop));
    // Asked once more here because the sort below cannot be interrupted.
    if (stop && stop()) return stopped_listing();
    // Sorted as compact keys: the first eight bytes of the lower-cased title
    // decide most comparisons without touching the summaries.
    struct Key {
      uint64_t title_prefix;
      int64_t updated_at;
      std::size_t index;
    };
    // Stands in for each title when the sort ignores titles: title_key can still return a
    // reference, and each prefix comes out as 0.
    static const std::string kNoTitle;
    auto title_key = [&](std::size_t i) -> const std::string& {
      return by_title ? title_keys[i] : kNoTitle;
    };
    std::vector<Key> order;
    order.reserve(out.size());
    for (std::size_t k = 0; k < out.size(); ++k) {
      const std::string& key = title_key(k);
      uint64_t prefix = 0;
      // The first byte lands highest, so comparing two prefixes as numbers orders them as the
      // string comparison would. "ab" becomes 0x6162000000000000; the zero padding means equal
      // prefixes do not prove equal titles, and those go on to the full comparison.
      for (std::size_t i = 0; i < 8; ++i) {
        unsigned char byte = i < key.size() ? key[i] : 0;
        prefix = (prefix << 8) | byte;
      }
      order.push_back({prefix, out[k].updated_at, k});
    }
    std::stable_sort(order.begin(), order.end(), [&](const Key& a, const Key& b) {
      if (by_title && a.title_prefix != b.title_prefix) {
        return ascending ? a.title_prefix < b.title_prefix : a.title_prefix > b.title_prefix;
      }
      return comes_first(ascending, by_title, title_key(a.index), a.updated_at, out[a.index].id,
                         title_key(b.index), b.updated_at, out[b.index].id);
    });
    // Position k takes the summary at order[k].index: each cycle of the
    // permutation is walked once, and a placed position points at itself.
    for (std::size_t start = 0; start < order.size(); ++start) {
      if (order[start].index == start) continue;
      // With indices 2, 0, 1 the first summary is held, position 0 takes the one from 2, position
      // 2 takes the one from 1, and position 1 takes the held one. Without `held`, the first move
      // would overwrite a summary still needed.
      NoteSummary held = std::move(out[start]);
      std::size_t at = start;
      while (true) {
        const std::size_t from = order[at].index;
        order[at].index = at;
        if (from == start) {
          out[at] = std::move(held);
          break;
        }
        out[at] = std::move(out[from]);
        at = from;
      }
    }
    // Gives back room that a narrow query left unused: a list of 100 notes may keep a capacity of
    // up to 2 * 100 + 1024 = 1224.
    if (out.capacity() > 2 * out.size() + 1024) out.shrink_to_fit();
    return out;
  });
}

Result<std::optional<ListedNote>> Database::listed_note(std::string_view id,
                                                        const std::vector<NoteQuery>& queries) {
  return guarded([&]() -> Result<std::optional<ListedNote>> {
    VX_ASSIGN_OR_RETURN(std::vector<Folder> folders, list_folders());
    VX_ASSIGN_OR_RETURN(Statement s,
                        prepare(detail::select_sql<NoteRowView>("notes") + " WHERE id = ?1"));
    s.bind(1, id);
    VX_ASSIGN_OR_RETURN(bool row, s.step());
    if (!row) return std::optional<ListedNote>();
    VX_ASSIGN_OR_RETURN(NoteRowView n, detail::read_note_row_view(s));
    ListedNote out;
    detail::write_summary(n, out.summary);
    out.listed_in.reserve(queries.size());
    for (const NoteQuery& query : queries) {
      // Position i answers queries[i]. The views in `n` stay readable through the loop because `s`
      // is not stepped again.
      out.listed_in.push_back(detail::ListFilter(query, folders).passes(n));
    }
    return std::optional<ListedNote>(std::move(out));
  });
}

Result<LibraryCounts> Database::counts() {
  return guarded([&]() -> Result<LibraryCounts> {
    VX_ASSIGN_OR_RETURN(std::vector<Folder> folders, list_folders());
    const Folder* inbox = inbox_folder(folders);
    LibraryCounts counts;
    std::map<std::string, int64_t, std::less<>> active_by_folder;
    VX_TRY(scan_notes(
        [&](const NoteRowView& n) {
          // Trash wins over archive, as in ListFilter, so each note is counted in exactly one of
          // trash, archive and all.
          if (n.in_trash()) {
            ++counts.trash;
          } else if (n.archived_at) {
            ++counts.archive;
          } else {
            ++counts.all;
            if (inbox && n.folder_id == inbox->id) ++counts.inbox;
            // The lookup works on the view itself; a string is made only for the first active note
            // of a folder.
            auto it = active_by_folder.find(n.folder_id);
            if (it == active_by_folder.end()) {
              it = active_by_folder.emplace(std::string(n.folder_id), 0).first;
            }
            ++it->second;
          }
        },
        false));
    for (const Folder& f : folders) {
      int64_t total = 0;
      // The ids come from the same function that a Folder query uses, so the total matches that
      // list without a search. A folder whose scope holds no active note gets 0.
      for (const std::string& id : folder_scope_ids(folders, f.id)) {
        auto it = active_by_folder.find(id);
        if (it != active_by_folder.end()) total += it->second;
      }
      counts.by_folder[f.id] = total;
    }
    return counts;
  });
}

}  // namespace vx
