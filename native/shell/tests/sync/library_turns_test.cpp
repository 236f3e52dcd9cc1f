#include "library_turns.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace vexalune::shell {
namespace {

using namespace std::chrono_literals;

// Far beyond any hand-off: reaching it means the pass was never woken.
constexpr auto kLostHandOff = 10s;

struct Turn {
  bool wanted_before = false;
  sync::Failure failure;
  bool holds_again = false;
  int served = 0;
  bool wanted_after = false;
};

// A pass on a thread of its own holds the library while `waiters` store
// commands ask for it (each runs `command` while it holds the library), then
// gives its turn once.
Turn give_one_turn(AppState& state, int waiters, const std::function<void()>& command) {
  std::atomic<int> served{0};
  std::promise<void> holding;
  std::future<Turn> pass = std::async(std::launch::async, [&] {
    std::unique_lock lock(state.db_mutex);
    LibraryTurns turns(state, lock);
    holding.set_value();
    while (state.library_waiters.load() < waiters) std::this_thread::yield();
    Turn t;
    t.wanted_before = turns.wanted();
    t.failure = turns.give_turn();
    t.holds_again = lock.owns_lock();
    t.served = served.load();
    t.wanted_after = turns.wanted();
    return t;
  });
  holding.get_future().wait();
  std::vector<std::thread> commands;
  for (int i = 0; i < waiters; ++i) {
    commands.emplace_back([&] {
      std::unique_lock lock = state.lock_library();
      command();
      served.fetch_add(1);
    });
  }
  if (pass.wait_for(kLostHandOff) != std::future_status::ready) {
    ADD_FAILURE() << "the pass was not woken after the last waiter took the library";
    // Woken here only so that the test can end.
    std::lock_guard waiting(state.waiters_mutex);
    state.waiters_gone.notify_all();
  }
  Turn t = pass.get();
  for (std::thread& c : commands) c.join();
  return t;
}

class LibraryTurnsTest : public ::testing::TestWithParam<int> {};

TEST_P(LibraryTurnsTest, ThePassTakesTheLibraryBackOnceEveryWaiterHadIt) {
  AppState state{"unused.db", "unused-attachments"};
  const int waiters = GetParam();
  Turn t = give_one_turn(state, waiters, [] {});
  EXPECT_TRUE(t.wanted_before);
  EXPECT_EQ(t.failure, std::nullopt);
  EXPECT_TRUE(t.holds_again);
  EXPECT_EQ(t.served, waiters);
  EXPECT_FALSE(t.wanted_after);
}

INSTANTIATE_TEST_SUITE_P(Waiters, LibraryTurnsTest, ::testing::Values(1, 3));

TEST(LibraryTurns, APoisonedLockIsReportedWhenThePassTakesItBack) {
  AppState state{"unused.db", "unused-attachments"};
  Turn t = give_one_turn(state, 1, [&] { state.poisoned = true; });
  EXPECT_EQ(t.failure, std::optional<std::string>("database lock poisoned"));
  EXPECT_TRUE(t.holds_again);
}

}  // namespace
}  // namespace vexalune::shell
