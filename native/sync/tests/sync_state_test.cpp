#include "sync_state.h"

#include <gtest/gtest.h>

#include <thread>

#include "fake_app.h"
#include "sync_runtime.h"

namespace vexalune::shell {
namespace {

TEST(SyncStatus, JsonInFieldOrder) {
  EXPECT_EQ(sync_status_json(SyncStatus{}),
            R"({"state":"","detail":"","lastSuccessAt":null,"pushed":0,"applied":0})");
  SyncStatus s{"error", "fetch: \"x\"", 1700000000000, 3, 4};
  EXPECT_EQ(
      sync_status_json(s),
      R"({"state":"error","detail":"fetch: \"x\"","lastSuccessAt":1700000000000,"pushed":3,"applied":4})");
}

TEST(WakeChannel, WakeUpsDuringACycleCollapseIntoOne) {
  WakeChannel channel;
  EXPECT_EQ(channel.wait_for(0), WakeChannel::Wait::TimedOut);
  EXPECT_TRUE(channel.send());
  EXPECT_TRUE(channel.send());
  EXPECT_TRUE(channel.send());
  EXPECT_EQ(channel.wait_for(0), WakeChannel::Wait::Woken);
  EXPECT_EQ(channel.wait_for(0), WakeChannel::Wait::TimedOut);
  std::thread sender([&] { channel.send(); });
  EXPECT_EQ(channel.wait_for(5000), WakeChannel::Wait::Woken);
  sender.join();
  channel.close();
  EXPECT_FALSE(channel.send());
  EXPECT_EQ(channel.wait_for(1000), WakeChannel::Wait::Closed);
}

TEST(SyncState, NudgeWithAndWithoutSender) {
  SyncState state;
  request_sync_now(state);  // no sender yet: nothing happens, nothing fails
  auto channel = std::make_shared<WakeChannel>();
  state.sender.emplace(channel);
  request_sync_now(state);
  EXPECT_EQ(channel->wait_for(0), WakeChannel::Wait::Woken);
  channel->close();
  request_sync_now(state);  // a failed send is ignored
  EXPECT_EQ(current_sync_status(state).state, "");
}

}  // namespace
}  // namespace vexalune::shell

namespace vexalune::shell {
namespace {

TEST(SyncRuntime, StartStoresTheSenderOfTheWakeUpChannel) {
  FakeApp app;
  app.states().manage<SyncState>();
  SyncState& state = *app.states().try_get<SyncState>();
  EXPECT_FALSE(state.sender.has_value());
  sync_runtime::start(app, "/nonexistent/data");
  ASSERT_TRUE(state.sender.has_value());
  request_sync_now(state);
  request_sync_now(state);
  auto channel = sync_runtime::pending_channel();
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->wait_for(0), WakeChannel::Wait::Woken);
  EXPECT_EQ(channel->wait_for(0), WakeChannel::Wait::TimedOut);
  // A second registration is discarded: the first state stays.
  EXPECT_FALSE(app.states().manage<SyncState>());
  EXPECT_EQ(app.states().try_get<SyncState>(), &state);
}

TEST(SyncRuntimeDeathTest, StartWithoutSyncStateIsAFatalStop) {
  FakeApp app;
  EXPECT_EXIT(sync_runtime::start(app, "/tmp"), ::testing::ExitedWithCode(101),
              "state not managed: SyncState");
}

}  // namespace
}  // namespace vexalune::shell
