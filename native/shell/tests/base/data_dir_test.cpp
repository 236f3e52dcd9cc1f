/*
 * Pins how resolve_data_dir_from picks the data directory: a UTF-8 environment value wins as it
 * stands, otherwise the id and "vexalune" are appended to the platform's directory. The platform
 * lookup is passed in as a callable, so no test depends on the real home directory.
 */
#include "data_dir.h"

#include <gtest/gtest.h>

namespace vexalune::shell {
namespace {

const std::string kId = "app.vexalune.Vexalune";

// A null dir makes the lookup fail and leave its reason in the out parameter, which the resolver
// puts into its error text.
auto platform(const char* dir) {
  return [dir](std::string& reason) -> std::optional<std::filesystem::path> {
    if (dir == nullptr) {
      reason = "no home";
      return std::nullopt;
    }
    return std::filesystem::path(dir);
  };
}

TEST(DataDir, EnvironmentValueUsedUnchanged) {
  struct Case {
    const char* env;
    const char* expected;
  } cases[] = {
      {"/tmp/lib", "/tmp/lib"},
      {"relative/dir", "relative/dir"},
      {"", ""},
      {"  spaced  ", "  spaced  "},
      {"~/not-expanded", "~/not-expanded"},
      {"/does/not/exist/yet", "/does/not/exist/yet"},
  };
  for (const auto& c : cases) {
    DataDirResult r = resolve_data_dir_from(c.env, kId, platform("/home/u/.local/share"));
    ASSERT_TRUE(r.dir.has_value()) << c.env;
    EXPECT_EQ(r.dir->string(), c.expected);
    // Joining to an empty path adds no separator, so the result is the relative "vexalune.db" and
    // not "/vexalune.db".
    EXPECT_EQ((*r.dir / "vexalune.db").string(), std::string(c.expected).empty()
                                                     ? "vexalune.db"
                                                     : std::string(c.expected) + "/vexalune.db");
  }
}

TEST(DataDir, PlatformDirectoryWhenUnsetOrNotUtf8) {
  // The byte 0xff cannot occur in UTF-8. The final 0 ends the C string.
  const char invalid[] = {'/', 't', 'm', 'p', '/', static_cast<char>(0xff), 0};
  for (const char* env : {static_cast<const char*>(nullptr), invalid}) {
    DataDirResult r = resolve_data_dir_from(env, kId, platform("/home/u/.local/share"));
    ASSERT_TRUE(r.dir.has_value());
    EXPECT_EQ(r.dir->string(), "/home/u/.local/share/app.vexalune.Vexalune/vexalune");
  }
}

TEST(DataDir, NoPlatformDirectory) {
  DataDirResult r = resolve_data_dir_from(nullptr, kId, platform(nullptr));
  EXPECT_FALSE(r.dir.has_value());
  EXPECT_EQ(r.error, "Cannot resolve app data dir: no home");
}

}  // namespace
}  // namespace vexalune::shell
