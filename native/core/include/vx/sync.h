#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vx/json.h"

namespace vx {

// A note as the sync engine exchanges it: the note's fields without plain
// text and revision (the store derives the one and counts the other), plus
// the ids of the attachments it uses.
struct RemoteNote {
  std::string id;
  std::string folder_id;
  std::string title;
  Json content;
  int64_t content_version = 0;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  std::optional<int64_t> archived_at;
  std::optional<int64_t> trashed_at;
  std::vector<std::string> attachment_ids;
  bool operator==(const RemoteNote&) const = default;
};

}  // namespace vx
