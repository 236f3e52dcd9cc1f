#pragma once
// The sync pass's turns over the shell's library lock: a store command that
// waits for the library gets it before the pass's next record.

#include <mutex>
#include <string>

#include "app_state.h"
#include "turns.h"

namespace vexalune::shell {

class LibraryTurns : public sync::Turns {
 public:
  // `lock` holds state.db_mutex; it is held again whenever a call returns.
  LibraryTurns(AppState& state, std::unique_lock<std::mutex>& lock) : state_(state), lock_(lock) {}

  bool wanted() override { return state_.library_waiters.load() > 0; }

  sync::Failure give_turn() override {
    lock_.unlock();
    // An unlocked mutex goes to whoever asks first: the pass asks again only
    // once every waiter has taken it.
    {
      std::unique_lock waiting(state_.waiters_mutex);
      state_.waiters_gone.wait(waiting, [this] { return state_.library_waiters.load() == 0; });
    }
    lock_.lock();
    if (state_.poisoned) return std::string("database lock poisoned");
    return std::nullopt;
  }

 private:
  AppState& state_;
  std::unique_lock<std::mutex>& lock_;
};

}  // namespace vexalune::shell
