#pragma once
// The pictures a note's document shows, against the attachment ids a note
// record holds: a note received before its pictures keeps naming them until
// they are here.

#include <set>
#include <string>
#include <vector>

#include "cloud_records.h"
#include "vx/json.h"

namespace vexalune::sync {

// The attachment ids the image nodes of a document point at.
std::set<std::string> shown_pictures(const vx::Json& content);

// The attachment ids of a note record; none when they do not read.
std::vector<std::string> record_attachment_ids(const WireRecord& record);

}  // namespace vexalune::sync
