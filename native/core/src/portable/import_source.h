#pragma once

// Where an import takes its records from: a library in memory, or a library
// file's text read a chunk at a time. Each list is handed on in runs, in
// file order; an empty run ends it.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "portable/import_ids.h"
#include "vx/error.h"
#include "vx/records.h"

namespace vx::detail {

class ImportSource {
 public:
  virtual ~ImportSource() = default;

  virtual int64_t schema_version() const = 0;
  virtual const std::vector<Folder>& folders() const = 0;
  virtual std::size_t note_count() const = 0;
  virtual std::size_t attachment_count() const = 0;
  // The new ids; every folder, note and attachment id of the file is in it.
  virtual const ImportIds& ids() const = 0;

  virtual Status next_attachments(std::vector<PortableAttachment>& out) = 0;
  // With each note, the text of its content when it is still to be parsed
  // (the note's `content` is then null), else an empty view.
  virtual Status next_notes(std::vector<Note>& out, std::vector<std::string_view>& contents) = 0;
  virtual Status next_links(std::vector<NoteAttachmentLink>& out) = 0;
};

}  // namespace vx::detail
