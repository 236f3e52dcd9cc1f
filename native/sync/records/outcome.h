#pragma once
// Results of the sync engine's operations: a value, or the error text that
// ends up in a sync report or the status detail.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vexalune::sync {

// None on success, else the error text.
using Failure = std::optional<std::string>;

template <class T>
class Outcome {
 public:
  Outcome(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  static Outcome fail(std::string error) {
    return Outcome(std::in_place_index<1>, std::move(error));
  }

  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_); }

 private:
  template <std::size_t I>
  Outcome(std::in_place_index_t<I> i, std::string error) : v_(i, std::move(error)) {}
  std::variant<T, std::string> v_;
};

}  // namespace vexalune::sync
