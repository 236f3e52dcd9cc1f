#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vx {

// The one error value of the store: a machine-readable code and a message
// shown to the user as it stands. A revision conflict also names the note and
// both revisions.
struct NativeError {
  std::string code;
  std::string message;
  std::optional<std::string> note_id;
  std::optional<int64_t> expected_revision;
  std::optional<int64_t> actual_revision;

  static constexpr std::string_view kValidation = "validation";
  static constexpr std::string_view kPersistence = "persistence";
  static constexpr std::string_view kNotFound = "not-found";
  static constexpr std::string_view kRevisionConflict = "revision-conflict";
  // A read stopped by its caller before it was done: nothing went wrong.
  static constexpr std::string_view kCancelled = "cancelled";

  static NativeError make(std::string_view code, std::string_view message);
  static NativeError validation(std::string_view message);
  static NativeError persistence(std::string_view message);
  // `what` names the record with its id, e.g. "Note 42"; " not found" is appended.
  static NativeError not_found(std::string_view what);
  static NativeError revision_conflict(std::string_view note_id, int64_t expected, int64_t actual);
  static NativeError cancelled(std::string_view message);

  // Conversions of underlying failures; `e` is that layer's own text.
  static NativeError from_sqlite(std::string_view e);
  static NativeError from_json(std::string_view e);
  static NativeError from_io(std::string_view e);

  // "[code] message"
  std::string display() const;
  // Type name and fields under their native names, in field order.
  std::string debug() const;
  // Object with `code` and `message`, and each conflict field only when set;
  // keys come out in ascending byte order.
  nlohmann::json to_json() const;
  // Compact text of to_json().
  std::string to_json_text() const;

  bool operator==(const NativeError&) const = default;
};

// A store result: the value or a NativeError. The error lives on the heap:
// failures are rare, and it keeps the result small.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(NativeError error)
      : v_(std::in_place_index<1>, std::make_unique<NativeError>(std::move(error))) {}
  Result(Result&&) noexcept = default;
  Result& operator=(Result&&) noexcept = default;
  Result(const Result& other) : v_(copy(other.v_)) {}
  Result& operator=(const Result& other) {
    v_ = copy(other.v_);
    return *this;
  }

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const NativeError& error() const& { return *std::get<1>(v_); }
  NativeError&& error() && { return std::move(*std::get<1>(v_)); }

 private:
  using Storage = std::variant<T, std::unique_ptr<NativeError>>;
  static Storage copy(const Storage& s) {
    if (s.index() == 0) return Storage(std::in_place_index<0>, std::get<0>(s));
    return Storage(std::in_place_index<1>, std::make_unique<NativeError>(*std::get<1>(s)));
  }
  Storage v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(NativeError error) : error_(std::make_unique<NativeError>(std::move(error))) {}
  Result(Result&&) noexcept = default;
  Result& operator=(Result&&) noexcept = default;
  Result(const Result& other)
      : error_(other.error_ ? std::make_unique<NativeError>(*other.error_) : nullptr) {}
  Result& operator=(const Result& other) {
    error_ = other.error_ ? std::make_unique<NativeError>(*other.error_) : nullptr;
    return *this;
  }

  bool ok() const { return error_ == nullptr; }
  explicit operator bool() const { return ok(); }
  const NativeError& error() const& { return *error_; }
  NativeError&& error() && { return std::move(*error_); }

 private:
  std::unique_ptr<NativeError> error_;
};

using Status = Result<void>;

}  // namespace vx

#define VX_CONCAT_INNER(a, b) a##b
#define VX_CONCAT(a, b) VX_CONCAT_INNER(a, b)

// Returns the error of a Status or Result expression from the enclosing function.
#define VX_TRY(expr)                                                    \
  do {                                                                  \
    auto&& vx_try_result_ = (expr);                                     \
    if (!vx_try_result_.ok()) return std::move(vx_try_result_).error(); \
  } while (0)

// Declares `lhs` from a Result expression's value, or returns its error.
#define VX_ASSIGN_OR_RETURN(lhs, expr) \
  VX_ASSIGN_OR_RETURN_IMPL(VX_CONCAT(vx_result_, __LINE__), lhs, expr)
#define VX_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                             \
  if (!tmp.ok()) return std::move(tmp).error();  \
  lhs = std::move(tmp).value()
