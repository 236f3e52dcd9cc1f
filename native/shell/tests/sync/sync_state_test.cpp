/*
 * Covers the status text, the wake-up channel and the request that nudges the sync thread through
 * SyncState. The channel keeps at most one pending wake-up and reads as closed after close() or
 * once its last sender is gone. Waits of 0 only look at the current state, so most checks need no
 * second thread.
 */
#include "sync_state.h"

#include <gtest/gtest.h>

#include <thread>

namespace vexalune::shell {
namespace {

// Compares text, not parsed JSON, so a changed field order fails here too.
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
  // Whether the send comes before or during the wait, the result is Woken.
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
  // Sending to a closed channel returns false, which request_sync_now must tolerate.
  channel->close();
  request_sync_now(state);  // a failed send is ignored
  EXPECT_EQ(current_sync_status(state).state, "");
}

TEST(SyncState, TheChannelClosesWhenTheLastSenderIsGone) {
  SyncState state;
  auto first = std::make_shared<WakeChannel>();
  state.sender.emplace(first);
  // The copy shares the channel, so replacing the sender in the state leaves one holder and the
  // channel stays open.
  std::optional<WakeSender> copy = state.sender;
  state.sender.emplace(std::make_shared<WakeChannel>());
  EXPECT_EQ(first->wait_for(0), WakeChannel::Wait::TimedOut);  // a copy is still held
  EXPECT_TRUE(copy->send());
  copy.reset();
  EXPECT_EQ(first->wait_for(0), WakeChannel::Wait::Woken);  // the message sent first still arrives
  EXPECT_EQ(first->wait_for(1000), WakeChannel::Wait::Closed);
  EXPECT_EQ(current_sync_status(state).state, "");
}

}  // namespace
}  // namespace vexalune::shell
