/*
 * Stands in for the application on the caller's own thread: spawn runs a task inside the call, or
 * keeps it in queued for run_queued while queue_tasks is set; run_on_main ignores that switch.
 */
#pragma once
// An application handle without windows, for tests and benchmarks: events
// are recorded, tasks run at once (or when asked).

#include <string>
#include <utility>
#include <vector>

#include "app_handle.h"

namespace vexalune::shell {

class FakeApp : public AppHandle {
 public:
  StateRegistry& states() override { return states_; }
  bool emit_all(std::string_view event, const std::string& payload) override {
    if (!is_valid_event_name(event)) return false;
    events.emplace_back(std::string(event), payload);
    return true;
  }
  bool emit_to(std::string_view, std::string_view event, const std::string& payload) override {
    return emit_all(event, payload);
  }
  void run_on_main(std::function<void()> task) override { task(); }
  void spawn(std::function<void()> task) override {
    if (queue_tasks) {
      queued.push_back(std::move(task));
    } else {
      task();
    }
  }
  void run_queued() {
    // The list is moved out first, so a task that spawns another lands it in the emptied queue for
    // the next run_queued, not in the vector being walked.
    auto tasks = std::move(queued);
    queued.clear();
    for (auto& t : tasks) t();
  }

  bool queue_tasks = false;
  std::vector<std::function<void()>> queued;
  std::vector<std::pair<std::string, std::string>> events;

 private:
  StateRegistry states_;
};

}  // namespace vexalune::shell
