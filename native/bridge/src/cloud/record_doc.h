#pragma once
// A record as a CouchDB document: the id from its type and name, its fields
// as the document's members (a field name that the server reserves is kept
// behind a "~"), its revision as "_rev" and its asset as an attachment.

#include "cloud_types.h"

namespace vx::cloud {

// The document to save, with the asset's bytes inline. Throws CloudFailure
// (kAssetFileNotFound) when the asset file cannot be read.
Json doc_from_record(const CloudRecord& record);

// The record of a fetched document (without its asset file).
CloudRecord record_from_doc(const RecordID& id, const Json& doc);

// True when the document carries an asset attachment.
bool doc_has_asset(const Json& doc);

}  // namespace vx::cloud
