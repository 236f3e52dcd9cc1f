#pragma once
// Listings a window may stop while they wait or run: each names a lane, and
// a cancel of that lane stops every listing of it the window sent before.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace vexalune::shell {

class ListingCancels {
 public:
  // Set once a cancel of the lane came after the listing it was given to.
  using Flag = std::shared_ptr<const std::atomic<bool>>;

  // The flag of a listing of `lane` sent by `window` that arrives now.
  Flag admit(std::string_view window, std::string_view lane);
  // Stops every listing of `lane` that `window` sent so far.
  void cancel(std::string_view window, std::string_view lane);

 private:
  using Key = std::pair<std::string, std::string>;
  std::mutex mutex_;
  // The flag the next listing of a lane shares; gone once it is set, so a
  // later listing gets a fresh one.
  std::map<Key, std::shared_ptr<std::atomic<bool>>, std::less<>> open_;
};

}  // namespace vexalune::shell
