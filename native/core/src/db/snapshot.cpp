/*
 * Gathers folders, notes, attachments and their links into one snapshot; the first list that fails
 * ends the call with its error.
 */
#include "db/store_internal.h"

namespace vx {

Result<LibrarySnapshot> Database::snapshot() {
  return detail::guarded([&]() -> Result<LibrarySnapshot> {
    LibrarySnapshot snap;
    VX_ASSIGN_OR_RETURN(snap.folders, list_folders());
    VX_ASSIGN_OR_RETURN(snap.notes, all_notes());
    VX_ASSIGN_OR_RETURN(snap.attachments, list_attachments());
    VX_ASSIGN_OR_RETURN(snap.note_attachments, list_links());
    return snap;
  });
}

}  // namespace vx
