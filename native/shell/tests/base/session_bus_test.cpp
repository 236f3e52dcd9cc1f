#include "session_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace vexalune::shell {
namespace {

using std::chrono::milliseconds;

// A socket that takes connections and never says a word, as a bus whose
// daemon hangs does.
class SilentSocket {
 public:
  explicit SilentSocket(const std::filesystem::path& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(fd_, 8), 0);
  }
  ~SilentSocket() { close(fd_); }
  SilentSocket(const SilentSocket&) = delete;
  SilentSocket& operator=(const SilentSocket&) = delete;

 private:
  int fd_ = -1;
};

TEST(SessionBusTest, AddressFromTheVariableElseTheRuntimeSocket) {
  vexalune::test::TempDir dir;
  const std::filesystem::path root = dir.path("");
  EXPECT_EQ(session_bus_address("unix:path=/run/bus", root.c_str()), "unix:path=/run/bus");
  // No socket under the runtime folder: no bus, whatever else is there.
  EXPECT_EQ(session_bus_address(nullptr, root.c_str()), std::nullopt);
  std::filesystem::create_directory(root / "bus");
  EXPECT_EQ(session_bus_address("", root.c_str()), std::nullopt);
  std::filesystem::remove(root / "bus");
  SilentSocket socket(root / "bus");
  EXPECT_EQ(session_bus_address("", root.c_str()), "unix:path=" + (root / "bus").string());
  EXPECT_EQ(session_bus_address(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(session_bus_address(nullptr, ""), std::nullopt);
}

TEST(SessionBusTest, ABusThatIsNotThereOrNeverAnswersIsNoBus) {
  vexalune::test::TempDir dir;
  const std::filesystem::path root = dir.path("");
  SilentSocket silent(root / "silent");
  for (const std::string& address :
       {"unix:path=" + (root / "missing").string(), "unix:path=" + (root / "silent").string(),
        std::string("nonsense:")}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session_bus_answers(address, milliseconds(300))) << address;
    // Bounded by the limit, not by the bus library's own timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(5000)) << address;
  }
}

}  // namespace
}  // namespace vexalune::shell
