#include "data_dir_lock.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir.h"

namespace vexalune::shell {
namespace {

namespace fs = std::filesystem;
using Outcome = DataDirLock::Outcome;

TEST(DataDirLock, OneOwnerAtATime) {
  test::TempDir temp;
  const fs::path dir = fs::path(temp.path("new")) / "vexalune";
  std::optional<DataDirLock> first(DataDirLock::acquire(dir));
  EXPECT_EQ(first->outcome(), Outcome::Owned);
  EXPECT_TRUE(fs::is_regular_file(dir / "vexalune.lock"));
  // The lock belongs to the open file, so a second open refuses even in this
  // process, as it does in another one.
  EXPECT_EQ(DataDirLock::acquire(dir).outcome(), Outcome::HeldElsewhere);
  EXPECT_EQ(DataDirLock::acquire(dir).outcome(), Outcome::HeldElsewhere);
  // Another directory has its own owner.
  EXPECT_EQ(DataDirLock::acquire(temp.path("other")).outcome(), Outcome::Owned);
  first.reset();
  EXPECT_EQ(DataDirLock::acquire(dir).outcome(), Outcome::Owned);
}

TEST(DataDirLock, ADirectoryThatCannotBeMadeFails) {
  test::TempDir temp;
  temp.write("file", "x");
  DataDirLock lock = DataDirLock::acquire(fs::path(temp.path("file")) / "lib");
  EXPECT_EQ(lock.outcome(), Outcome::Failed);
  EXPECT_FALSE(lock.error().empty());
}

TEST(DataDirLock, AlreadyRunningText) {
  EXPECT_EQ(already_running_text("/home/u/.local/share/app.vexalune.Vexalune/vexalune"),
            "Vexalune is already running with the library in "
            "/home/u/.local/share/app.vexalune.Vexalune/vexalune");
}

}  // namespace
}  // namespace vexalune::shell
