#pragma once
// A record as a CouchDB document: the id from its type and name, its fields
// as the document's members (a field name that the server reserves is kept
// behind a "~"), its revision as "_rev" and its asset as an attachment, which
// travels in a request of its own.

#include "cloud_types.h"

namespace vx::cloud {

// The document to save, without the asset.
Json doc_from_record(const CloudRecord& record);

// The record of a fetched document (without its asset file).
CloudRecord record_from_doc(const RecordID& id, const Json& doc);

// True when the document carries an asset attachment.
bool doc_has_asset(const Json& doc);
// The asset attachment's stub ({} when the document has none).
Json asset_stub(const Json& doc);

// The most a fetched record's note content and its other texts may hold: a
// note's content as uploads allow it, and far more than a title or a name
// that anyone types.
inline constexpr std::size_t kMaxContentFieldBytes = 900000;
inline constexpr std::size_t kMaxTextFieldBytes = 64u << 10;

// Why a fetched document cannot become a record, or none: a name that is not
// a plain name, a field that is not a string, number, true, false or null, or
// a text past the limits above.
std::optional<std::string> doc_refusal(const RecordID& id, const Json& doc);

// The word a user reads for a record type: "note", "folder", "attachment".
std::string record_word(const std::string& type);

}  // namespace vx::cloud
