/*
 * Gives listings of one window and lane a shared stop flag, which a cancel sets and drops from the
 * map.
 */
#include "listing_cancels.h"

namespace vexalune::shell {

ListingCancels::Flag ListingCancels::admit(std::string_view window, std::string_view lane) {
  std::lock_guard lock(mutex_);
  auto [it, added] = open_.try_emplace(Key{std::string(window), std::string(lane)});
  if (added) it->second = std::make_shared<std::atomic<bool>>(false);
  return it->second;
}

void ListingCancels::cancel(std::string_view window, std::string_view lane) {
  std::lock_guard lock(mutex_);
  auto it = open_.find(Key{std::string(window), std::string(lane)});
  if (it == open_.end()) return;
  // Listings already admitted hold this same pointer, so they see the stop after the entry is
  // erased.
  it->second->store(true);
  open_.erase(it);
}

}  // namespace vexalune::shell
