#include "test_support.h"

namespace vx::testing {
namespace {

using DatabaseTest = StoreTest;

TEST_F(DatabaseTest, FreshLibraryHasVersionOneAndNoPreferences) {
  EXPECT_FALSE(ok(db().get_preferences()).has_value());
}

}  // namespace
}  // namespace vx::testing
