#pragma once
// Calls whose text travels as bytes on a second channel: the page names the
// bytes by number in a small message, and either may arrive first. Each
// window's calls run in the order the page made them; a named call runs once
// its bytes are there, and the calls after it wait behind it.
//
// Numbers rise in the order a page sends bytes, and bytes arrive in that
// order: a named call whose bytes are not there while later bytes are will
// never get them, and bytes older than the latest claim are never claimed.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexalune::shell {

enum class ClaimOutcome {
  // A call that came with its text.
  Plain,
  // A named call with its bytes.
  WithBytes,
  // A named call whose bytes never came (or were claimed already).
  NoBytes,
  // Its window's document went before the call ran.
  Dropped,
};

template <class Bytes, class Call>
class CallClaims {
 public:
  using Outcome = ClaimOutcome;
  struct Ready {
    Call call;
    Outcome outcome;
    std::optional<Bytes> bytes;
  };

  // A call with its text: ready at once unless a named call waits ahead.
  std::vector<Ready> call(std::string_view window, Call call) {
    State& s = states_[std::string(window)];
    s.queue.push_back(Waiting{std::nullopt, std::move(call)});
    return drain(s);
  }

  // A call naming bytes `id` of its window.
  std::vector<Ready> claim(std::string_view window, std::uint64_t id, Call call) {
    State& s = states_[std::string(window)];
    s.queue.push_back(Waiting{id, std::move(call)});
    return drain(s);
  }

  // Bytes `id` sent by the page of `window`.
  std::vector<Ready> arrive(std::string_view window, std::uint64_t id, Bytes bytes) {
    State& s = states_[std::string(window)];
    // Older than a claim already served, or a repeat: no call will name them.
    if (id <= s.claimed || s.bytes.count(id) != 0) return drain(s);
    s.bytes.emplace(id, std::move(bytes));
    if (id > s.arrived) s.arrived = id;
    return drain(s);
  }

  // A new document in `window`, or the window closed: its bytes go, and
  // its waiting calls come back to be refused.
  std::vector<Ready> drop(std::string_view window) {
    std::vector<Ready> dropped;
    auto it = states_.find(window);
    if (it == states_.end()) return dropped;
    for (Waiting& w : it->second.queue) {
      dropped.push_back(Ready{std::move(w.call), Outcome::Dropped, std::nullopt});
    }
    states_.erase(it);
    return dropped;
  }

  // Bytes held for `window`, claimed by no call yet.
  std::size_t held(std::string_view window) const {
    auto it = states_.find(window);
    return it == states_.end() ? 0 : it->second.bytes.size();
  }
  // Calls of `window` waiting for bytes, or behind a call that waits.
  std::size_t waiting(std::string_view window) const {
    auto it = states_.find(window);
    return it == states_.end() ? 0 : it->second.queue.size();
  }

 private:
  struct Waiting {
    std::optional<std::uint64_t> id;
    Call call;
  };
  struct State {
    std::map<std::uint64_t, Bytes> bytes;
    std::deque<Waiting> queue;
    // The highest number of bytes arrived, and of a claim served or refused.
    std::uint64_t arrived = 0;
    std::uint64_t claimed = 0;
  };

  std::vector<Ready> drain(State& s) {
    std::vector<Ready> ready;
    while (!s.queue.empty()) {
      Waiting& front = s.queue.front();
      if (!front.id) {
        ready.push_back(Ready{std::move(front.call), Outcome::Plain, std::nullopt});
      } else {
        const std::uint64_t id = *front.id;
        auto held = s.bytes.find(id);
        if (held == s.bytes.end() && id > s.arrived) break;
        if (held == s.bytes.end()) {
          ready.push_back(Ready{std::move(front.call), Outcome::NoBytes, std::nullopt});
        } else {
          ready.push_back(
              Ready{std::move(front.call), Outcome::WithBytes, std::move(held->second)});
        }
        if (id > s.claimed) s.claimed = id;
        // What is older than this claim is never claimed.
        s.bytes.erase(s.bytes.begin(), s.bytes.upper_bound(s.claimed));
      }
      s.queue.pop_front();
    }
    return ready;
  }

  std::map<std::string, State, std::less<>> states_;
};

}  // namespace vexalune::shell
