#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "db/row_columns.h"
#include "db/row_writers.h"
#include "db/staged_files.h"
#include "db/store_internal.h"
#include "vx/sha256.h"
#include "vx/utf8.h"
#include "vx/uuid.h"

namespace vx {

using detail::guarded;
using detail::Statement;

Status validate_id(std::string_view id) {
  bool safe = !id.empty();
  for (char c : id) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) {
      safe = false;
      break;
    }
  }
  if (!safe) return NativeError::validation("Unsafe attachment id: " + utf8::quoted_value(id));
  return {};
}

Result<std::filesystem::path> Database::attachment_path(std::string_view id) const {
  VX_TRY(validate_id(id));
  return attachments_dir_ / std::string(id);
}

Result<std::filesystem::path> Database::attachment_file(std::string_view id) const {
  return attachment_path(id);
}

namespace {

std::string os_error(int err) {
  return std::generic_category().message(err);
}

}  // namespace

namespace detail {

Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NativeError::from_io(os_error(errno));
  struct stat info {};
  int err = 0;
  if (::fstat(fd, &info) != 0) {
    err = errno;
  } else if (!S_ISREG(info.st_mode)) {
    err = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  }
  if (err != 0) {
    ::close(fd);
    return NativeError::from_io(os_error(err));
  }
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  uint8_t buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      ::close(fd);
      return NativeError::from_io(os_error(err));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

std::optional<std::vector<uint8_t>> read_file(const std::filesystem::path& path) {
  Result<std::vector<uint8_t>> bytes = read_whole_file(path);
  if (!bytes.ok()) return std::nullopt;
  return std::move(bytes).value();
}

}  // namespace detail

using detail::read_file;

Result<Attachment> Database::add_attachment(std::string_view original_name,
                                            std::string_view media_type,
                                            std::span<const uint8_t> bytes,
                                            const std::optional<std::string>& id, int64_t now) {
  return guarded([&]() -> Result<Attachment> {
    std::string chosen;
    if (id) {
      VX_TRY(validate_id(*id));
      chosen = *id;
    } else {
      // A file left under a new id by a library lost since stays its own.
      do chosen = new_uuid_v4();
      while (detail::file_exists(attachments_dir_ / chosen));
    }
    Attachment a;
    a.id = chosen;
    a.original_name = std::string(original_name);
    a.media_type = std::string(media_type);
    a.byte_length = static_cast<int64_t>(bytes.size());
    a.created_at = now;
    a.checksum = sha256_hex(bytes);
    a.owned_relative_path = "attachments/" + chosen;

    // The row first: an id that already has one is refused before any file
    // is touched. The file is in place and flushed before the row commits,
    // and is gone again when the row does not.
    VX_ASSIGN_OR_RETURN(std::filesystem::path path, attachment_path(chosen));
    detail::StagedFiles files(attachments_dir_);
    VX_ASSIGN_OR_RETURN(detail::Transaction tx, detail::Transaction::begin(conn_));
    VX_TRY(detail::insert_attachment_row(*cache_, a));
    VX_TRY(files.put(chosen, bytes));
    VX_TRY(files.commit(tx));
    return a;
  });
}

Status Database::link_attachment(std::string_view note_id, std::string_view attachment_id) {
  return guarded(
      [&]() -> Status { return detail::insert_link_row(*cache_, note_id, attachment_id); });
}

Result<std::optional<std::vector<uint8_t>>> Database::get_attachment_bytes(std::string_view id) {
  return guarded([&]() -> Result<std::optional<std::vector<uint8_t>>> {
    VX_TRY(validate_id(id));
    {
      VX_ASSIGN_OR_RETURN(Statement s, prepare("SELECT id FROM attachments WHERE id = ?1"));
      s.bind(1, id);
      VX_ASSIGN_OR_RETURN(bool exists, s.step());
      if (!exists) return std::optional<std::vector<uint8_t>>();
    }
    VX_ASSIGN_OR_RETURN(std::filesystem::path path, attachment_path(id));
    return read_file(path);
  });
}

Result<std::vector<Attachment>> Database::list_attachments() {
  return guarded([&]() -> Result<std::vector<Attachment>> {
    VX_ASSIGN_OR_RETURN(Statement s, prepare(detail::select_sql<Attachment>("attachments")));
    return collect_rows<Attachment>(s, detail::read_attachment_row);
  });
}

Result<std::vector<NoteAttachmentLink>> Database::list_links() {
  return guarded([&]() -> Result<std::vector<NoteAttachmentLink>> {
    VX_ASSIGN_OR_RETURN(Statement s,
                        prepare(detail::select_sql<NoteAttachmentLink>("note_attachments")));
    return collect_rows<NoteAttachmentLink>(s, detail::read_link_row);
  });
}

Result<std::vector<NoteAttachmentLink>> Database::links_between(std::string_view first,
                                                                std::string_view last) {
  return guarded([&]() -> Result<std::vector<NoteAttachmentLink>> {
    VX_ASSIGN_OR_RETURN(Statement s,
                        prepare(detail::select_sql<NoteAttachmentLink>("note_attachments") +
                                " WHERE note_id >= ?1 AND note_id <= ?2 ORDER BY note_id"));
    s.bind(1, first).bind(2, last);
    return collect_rows<NoteAttachmentLink>(s, detail::read_link_row);
  });
}

Status Database::sweep_temporary_files() {
  return guarded([&]() -> Status {
    std::error_code ec;
    std::filesystem::directory_iterator it(attachments_dir_, ec);
    if (ec) return NativeError::from_io(ec.message());
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::filesystem::directory_entry& entry = *it;
      std::error_code entry_ec;
      if (!std::filesystem::is_regular_file(entry.symlink_status(entry_ec))) continue;
      if (!detail::is_temporary_name(entry.path().filename().native())) continue;
      // A file that cannot be removed now is tried again at the next start.
      std::filesystem::remove(entry.path(), entry_ec);
    }
    return {};
  });
}

Result<std::vector<std::string>> Database::note_attachment_ids(std::string_view note_id) {
  return guarded([&]() -> Result<std::vector<std::string>> {
    VX_ASSIGN_OR_RETURN(Statement s,
                        prepare("SELECT attachment_id FROM note_attachments WHERE note_id = ?1"));
    s.bind(1, note_id);
    std::vector<std::string> ids;
    for (;;) {
      VX_ASSIGN_OR_RETURN(bool row, s.step());
      if (!row) break;
      VX_ASSIGN_OR_RETURN(std::string id, s.text(0));
      ids.push_back(std::move(id));
    }
    return ids;
  });
}

}  // namespace vx
