// The mirror file under SIGKILL: a writer killed at random moments leaves a
// file that reads whole and holds every batch it acknowledged.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "mirror.h"
#include "mirror_writer.h"
#include "test_support.h"

extern char** environ;

namespace vx::bridge {
namespace {

// Starts the writer on `dir`; its standard output comes back through `out`.
pid_t start_writer(const std::filesystem::path& dir, long first, int& out) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::string first_text = std::to_string(first);
  std::string dir_text = dir.string();
  char* argv[] = {const_cast<char*>(VEXALUNE_MIRROR_WRITER), dir_text.data(), first_text.data(),
                  nullptr};
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, VEXALUNE_MIRROR_WRITER, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  out = fds[0];
  return pid;
}

// Reads whole lines from `fd` until `wanted` numbers came or the pipe ended;
// the last number read, or `last`.
long read_acks(int fd, std::string& pending, int wanted, long last) {
  char buffer[256];
  int got = 0;
  while (wanted < 0 || got < wanted) {
    std::size_t newline = pending.find('\n');
    if (newline != std::string::npos) {
      last = std::stol(pending.substr(0, newline));
      pending.erase(0, newline + 1);
      ++got;
      continue;
    }
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  return last;
}

TEST(MirrorKillTest, AKilledWriterLeavesAWholeFileWithEveryAcknowledgedBatch) {
  vx::testing::TempDir dir;
  const std::filesystem::path file = dir.path() / kMirrorFileName;
  std::mt19937 random(17);
  long acknowledged = -1;
  for (int kill = 0; kill < 15; ++kill) {
    int out = -1;
    pid_t pid = start_writer(dir.path(), acknowledged + 1, out);
    std::string pending;
    acknowledged = read_acks(out, pending, 1 + static_cast<int>(random() % 4), acknowledged);
    // A random moment inside a later batch or its write.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
    acknowledged = read_acks(out, pending, -1, acknowledged);
    ::close(out);
    ASSERT_GE(acknowledged, 0);

    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::optional<Mirror> mirror = decode_mirror(text.str());
    ASSERT_TRUE(mirror) << "kill " << kill << ": torn file of " << text.str().size() << " bytes";
    for (long batch = 0; batch <= acknowledged; ++batch) {
      for (int i = 0; i < kMirrorKillBatch; ++i) {
        std::string key = "Note/b" + std::to_string(batch) + "-" + std::to_string(i);
        ASSERT_TRUE(mirror->records.contains(key)) << "kill " << kill << ": " << key << " lost";
      }
    }
  }
}

}  // namespace
}  // namespace vx::bridge
