#pragma once

// The new ids of an import. Every id of the file maps to a UUID version 4
// made from a keyed hash of it, under a key drawn at random for this import:
// the same old id always gets the same new id, so no map of old to new ids is
// kept, however many records the file holds. An id occurring twice in one
// kind of record thus gets one new id twice, and the second row is refused.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::detail {

class ImportIds {
 public:
  // Draws the key.
  ImportIds();

  // The new id of `old`, whether or not it is an id of the file.
  std::string fresh(std::string_view old) const;
  // Records `old` as an id of the file; seal() once all are added.
  void add(std::string_view old);
  void seal();
  // The new id of `old` when it is an id of the file (after seal()).
  std::optional<std::string> mapped(std::string_view old) const;

 private:
  using Digest = std::array<uint8_t, 32>;
  // The first half of an id's digest: the bytes of its new id, and what
  // tells the ids of the file apart (two ids that share 128 bits of their
  // keyed hash do not occur).
  using Half = std::array<uint64_t, 2>;

  Digest digest(std::string_view old) const;
  static Half half(const Digest& d);
  static std::string id_of(const Digest& d);

  std::array<uint8_t, 32> key_{};
  std::vector<Half> members_;
};

}  // namespace vx::detail
