#pragma once
// One machine of a sync test: a library in a temporary directory, its shadow
// and its view cache, talking to the process's fake bridge.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bridge_client.h"
#include "fake_bridge.h"
#include "pass_fetch.h"
#include "sync_pass.h"
#include "test_support.h"
#include "vx/database.h"

namespace vexalune::sync::testing {

inline constexpr int64_t kSeedTime = 1700000000000;

class Machine {
 public:
  explicit Machine(bool seeded = true) {
    auto opened = vx::Database::open(dir_.path() / "vexalune.db", dir_.path() / "attachments");
    EXPECT_TRUE(opened.ok());
    db_.emplace(std::move(opened).value());
    if (seeded) vx::testing::ok(db_->seed_if_new(kSeedTime));
  }

  vx::Database& db() { return *db_; }
  const std::filesystem::path& dir() const { return dir_.path(); }

  // One pass: fetch since the shadow's token (and the waiting records), then
  // sync_with.
  SyncReport pass(Remote& remote, Turns* turns = nullptr) {
    return sync_with(*db_, remote, shadow, fetch_for_pass(remote, shadow), cache, turns);
  }

  Shadow shadow;
  LocalCache cache;

 private:
  vx::testing::TempDir dir_;
  std::optional<vx::Database> db_;
};

// The started backend over the fake bridge, reset to an empty mirror.
inline std::unique_ptr<BridgeClient> fresh_backend() {
  fake_bridge().reset();
  auto opened = BridgeClient::open("/tmp/vx-sync-test");
  EXPECT_TRUE(opened.ok());
  return std::move(opened.value());
}

// "{type}/{id}" of every upsert since the last call, in order.
inline std::vector<std::string> upserted() {
  std::vector<std::string> out;
  for (const auto& [type, fields] : fake_bridge().take_upserts()) {
    out.push_back(type + "/" + vx::Json::parse(fields).at("id").get<std::string>());
  }
  return out;
}

inline vx::Json doc(const std::string& text) {
  return vx::Json::parse(
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":")" + text +
      R"("}]}]})");
}

}  // namespace vexalune::sync::testing
