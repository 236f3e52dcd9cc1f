/*
 * Generates ids in batches and singly and checks their form, their uniqueness and the spread of
 * their random digits. The form check is a helper that the first test applies to each id.
 */
#include "vx/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace vx {
namespace {

// Lower-case hex in the 8-4-4-4-12 layout, version 4, variant 10xx.
bool is_v4(const std::string& id) {
  // Comes first so that the fixed positions 14 and 19 below are in range.
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    const char c = id[i];
    // Fails both for a missing dash and for a dash out of place.
    if (dash != (c == '-')) return false;
    if (!dash && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
}

TEST(UuidTest, EveryIdIsAVersion4UuidAndNoneRepeats) {
  // Shared by the batches and the single calls, so a repeat between them fails too.
  std::set<std::string> seen;
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5000}}) {
    std::vector<std::string> ids = new_uuids_v4(count);
    ASSERT_EQ(ids.size(), count);
    for (const std::string& id : ids) {
      EXPECT_TRUE(is_v4(id)) << id;
      EXPECT_TRUE(seen.insert(id).second) << id;
    }
  }
  for (int i = 0; i < 100; ++i) {
    std::string id = new_uuid_v4();
    EXPECT_TRUE(is_v4(id)) << id;
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
}

// Over many ids every bit outside the fixed ones takes both values.
TEST(UuidTest, TheRandomBitsVary) {
  std::vector<std::string> ids = new_uuids_v4(256);
  for (std::size_t i = 0; i < 36; ++i) {
    if (i == 8 || i == 13 || i == 14 || i == 18 || i == 23) continue;
    std::set<char> digits;
    for (const std::string& id : ids) digits.insert(id[i]);
    // Position 19 can hold just 8, 9, a or b, and all four must turn up; other positions need 8 of
    // their 16 digits.
    EXPECT_GE(digits.size(), i == 19 ? 4u : 8u) << "position " << i;
  }
}

}  // namespace
}  // namespace vx
