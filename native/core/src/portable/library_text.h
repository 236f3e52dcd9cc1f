#pragma once

// A library file's text read one record at a time: the text is checked
// whole first, then each list is walked element by element, so that an
// import holds one chunk of records at once however long the file is.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "portable/import_ids.h"
#include "vx/record_reader.h"
#include "vx/records.h"

namespace vx::detail {

// One record of a library's lists (an element of `folders`, `notes`, ...)
// read from its own text, with the value and failure text read_value gives.
// A note's content is left as text in `content` when the quick reader took
// it (the note's `content` then stays null); else `content` is empty.
reader::Error read_library_record(std::string_view text, Folder& out);
reader::Error read_library_record(std::string_view text, Note& out, std::string_view& content);
reader::Error read_library_record(std::string_view text, PortableAttachment& out);
reader::Error read_library_record(std::string_view text, NoteAttachmentLink& out);

// The elements of one array, in text already known to be JSON.
class ArrayElements {
 public:
  explicit ArrayElements(std::string_view array);
  // The next element's text; none after the last.
  std::optional<std::string_view> next();

 private:
  const char* p_;
  const char* end_;
};

// A library file whose text is JSON and whose every record reads: where its
// lists stand, its folders, and how many notes and attachments it holds.
struct LibraryText {
  int64_t schema_version = 1;
  std::vector<Folder> folders;
  std::string_view notes;
  std::string_view attachments;
  std::string_view note_attachments;
  std::size_t note_count = 0;
  std::size_t attachment_count = 0;
};

// Checks the text as read_portable_library_text would read it and gives its
// failure text (the JSON fault, or the first record that does not read);
// only the folders are kept. The id of every folder, note and attachment is
// added to `ids`, which is sealed.
ReadResult<LibraryText> check_library_text(std::string_view text, ImportIds& ids);

}  // namespace vx::detail
