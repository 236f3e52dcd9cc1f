/*
 * Both functions skip JSON of an unexpected shape instead of failing, and the push matches their
 * results to keep a note's cloud links to pictures absent here.
 */
#include "note_pictures.h"

#include "pull.h"

namespace vexalune::sync {

std::set<std::string> shown_pictures(const vx::Json& content) {
  std::set<std::string> pictures;
  // A stack, not recursion: documents may nest deeply.
  std::vector<const vx::Json*> stack{&content};
  while (!stack.empty()) {
    const vx::Json* node = stack.back();
    stack.pop_back();
    if (!node->is_object()) continue;
    auto type = node->find("type");
    auto attrs = node->find("attrs");
    if (type != node->end() && type->is_string() &&
        type->get_ref<const std::string&>() == "image" && attrs != node->end() &&
        attrs->is_object()) {
      auto id = attrs->find("attachmentId");
      // The set keeps an id once, however many image nodes repeat it.
      if (id != attrs->end() && id->is_string()) pictures.insert(id->get_ref<const std::string&>());
    }
    auto children = node->find("content");
    if (children != node->end() && children->is_array()) {
      // The pointers stay valid because the document is const and outlives the walk.
      for (const vx::Json& child : *children) stack.push_back(&child);
    }
  }
  return pictures;
}

std::vector<std::string> record_attachment_ids(const WireRecord& record) {
  std::vector<std::string> ids;
  std::optional<std::string> text = text_member(record.fields, "attachmentIds");
  if (!text) return ids;
  vx::JsonParse list = vx::parse_json(*text);
  const vx::Json* v = std::get_if<vx::Json>(&list);
  // Unparsable text gives null here and ends as an empty list, whereas the pull's read_id_list
  // refuses such a record.
  if (v == nullptr || !v->is_array()) return ids;
  for (const vx::Json& id : *v) {
    // Order and duplicates are kept: ["a", 3, "b"] gives a, b.
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

}  // namespace vexalune::sync
