/*
 * Builds the library's error values and renders them as a short display line, a debug text and
 * JSON. The named constructors all end in make, which copies its string views, so an error may
 * outlive the text it was built from. SQLite and IO failures share the persistence code and JSON
 * failures the validation code, so within a code only the message prefix tells the source.
 */
#include "vx/error.h"

#include <string>

#include "vx/utf8.h"

namespace vx {

NativeError NativeError::make(std::string_view code, std::string_view message) {
  NativeError e;
  e.code = std::string(code);
  e.message = std::string(message);
  return e;
}

NativeError NativeError::validation(std::string_view message) {
  return make(kValidation, message);
}

NativeError NativeError::persistence(std::string_view message) {
  return make(kPersistence, message);
}

NativeError NativeError::cancelled(std::string_view message) {
  return make(kCancelled, message);
}

NativeError NativeError::not_found(std::string_view what) {
  return make(kNotFound, std::string(what) + " not found");
}

NativeError NativeError::revision_conflict(std::string_view note_id, int64_t expected,
                                           int64_t actual) {
  // The revisions are given twice, as text here ("expected 3, found 5") and as fields below, so
  // that to_json can pass them on without anyone parsing the message.
  NativeError e = make(kRevisionConflict,
                       "Revision conflict for note " + utf8::quoted_value(note_id) + ": expected " +
                           std::to_string(expected) + ", found " + std::to_string(actual));
  e.note_id = std::string(note_id);
  e.expected_revision = expected;
  e.actual_revision = actual;
  return e;
}

NativeError NativeError::from_sqlite(std::string_view e) {
  return persistence("SQLite error: " + std::string(e));
}

NativeError NativeError::from_json(std::string_view e) {
  return validation("JSON error: " + std::string(e));
}

NativeError NativeError::from_io(std::string_view e) {
  return persistence("IO error: " + std::string(e));
}

std::string NativeError::display() const {
  return "[" + code + "] " + message;
}

namespace {

// The replace handler turns invalid UTF-8 into U+FFFD; the library's default handler would throw
// in the middle of reporting an error.
std::string quoted(const std::string& s) {
  return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <class T, class F>
std::string debug_optional(const std::optional<T>& v, F show) {
  return v ? "Some(" + show(*v) + ")" : std::string("None");
}

}  // namespace

std::string NativeError::debug() const {
  auto num = [](int64_t n) { return std::to_string(n); };
  return "NativeError { code: " + quoted(code) + ", message: " + quoted(message) +
         ", note_id: " + debug_optional(note_id, quoted) +
         ", expected_revision: " + debug_optional(expected_revision, num) +
         ", actual_revision: " + debug_optional(actual_revision, num) + " }";
}

nlohmann::json NativeError::to_json() const {
  nlohmann::json j = nlohmann::json::object();
  j["code"] = code;
  j["message"] = message;
  // An unset optional leaves its key out altogether, where debug prints None.
  if (note_id) j["noteId"] = *note_id;
  if (expected_revision) j["expectedRevision"] = *expected_revision;
  if (actual_revision) j["actualRevision"] = *actual_revision;
  return j;
}

std::string NativeError::to_json_text() const {
  return to_json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vx
