#include "base64.h"
#include "store_internal.h"

namespace vx {

Result<PortableLibrary> Database::export_library(std::string_view app_version, int64_t now) {
  return detail::guarded([&]() -> Result<PortableLibrary> {
    VX_ASSIGN_OR_RETURN(LibrarySnapshot snap, snapshot());
    PortableLibrary lib;
    lib.schema_version = 1;
    lib.content_version = CONTENT_VERSION;
    lib.exported_at = now;
    lib.app = AppInfo{"Vexalune", std::string(app_version)};
    lib.attachments.reserve(snap.attachments.size());
    for (Attachment& a : snap.attachments) {
      Result<std::optional<std::vector<uint8_t>>> bytes = get_attachment_bytes(a.id);
      if (!bytes.ok()) return std::move(bytes).error();
      PortableAttachment p;
      p.id = std::move(a.id);
      p.original_name = std::move(a.original_name);
      p.media_type = std::move(a.media_type);
      // The row's recorded values travel as they are, even for a missing file.
      p.byte_length = a.byte_length;
      p.created_at = a.created_at;
      p.checksum = std::move(a.checksum);
      if (bytes->has_value()) p.data_base64 = base64_encode(**bytes);
      lib.attachments.push_back(std::move(p));
    }
    lib.folders = std::move(snap.folders);
    lib.notes = std::move(snap.notes);
    lib.note_attachments = std::move(snap.note_attachments);
    return lib;
  });
}

}  // namespace vx
