#pragma once

// The records as JSON trees: the plain reference the direct text writers
// (to_json_text, append_json_text) are checked and measured against. Only
// tests and benchmarks use it; the product writes the text directly.

#include <vector>

#include "vx/records.h"

namespace vx {

// One compact JSON object per record, keys in field order. A parsed document
// inside comes out with every object's keys in ascending byte order.
OrderedJson to_json(const Folder& v);
OrderedJson to_json(const Note& v);
OrderedJson to_json(const NoteSummary& v);
OrderedJson to_json(const Attachment& v);
OrderedJson to_json(const NoteAttachmentLink& v);
OrderedJson to_json(const SaveReceipt& v);
OrderedJson to_json(const LibraryCounts& v);
OrderedJson to_json(const LibrarySnapshot& v);
OrderedJson to_json(const AppInfo& v);
OrderedJson to_json(const PortableAttachment& v);
OrderedJson to_json(const PortableLibrary& v);
OrderedJson to_json(const ImportReport& v);

// A list of records as a JSON array in list order.
template <class T>
OrderedJson to_json(const std::vector<T>& items) {
  OrderedJson out = OrderedJson::array();
  for (const T& item : items) out.push_back(to_json(item));
  return out;
}

}  // namespace vx
