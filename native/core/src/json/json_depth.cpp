#include <string>
#include <utility>
#include <vector>

#include "vx/json.h"

namespace vx {

bool nests_deeper_than(const Json& value, std::size_t limit) {
  // Iterative, so that a value far deeper than any limit cannot exhaust the
  // stack here.
  std::vector<std::pair<const Json*, std::size_t>> stack{{&value, 0}};
  while (!stack.empty()) {
    auto [v, depth] = stack.back();
    stack.pop_back();
    if (!v->is_array() && !v->is_object()) continue;
    if (++depth > limit) return true;
    for (const Json& child : *v) stack.emplace_back(&child, depth);
  }
  return false;
}

Status check_document_depth(const Json& document) {
  if (!nests_deeper_than(document, kMaxJsonDepth)) return {};
  return NativeError::from_json("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
}

}  // namespace vx
