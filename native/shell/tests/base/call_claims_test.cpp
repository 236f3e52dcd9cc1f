#include "call_claims.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexalune::shell {
namespace {

using Claims = CallClaims<std::string, int>;
using Outcome = Claims::Outcome;

// What ran, in order, as "call:outcome:bytes".
std::string seen(const std::vector<Claims::Ready>& ready) {
  std::string out;
  for (const auto& r : ready) {
    if (!out.empty()) out += ' ';
    const char* outcome = r.outcome == Outcome::Plain       ? "plain"
                          : r.outcome == Outcome::WithBytes ? "bytes"
                          : r.outcome == Outcome::NoBytes   ? "none"
                                                            : "dropped";
    out += std::to_string(r.call) + ":" + outcome;
    if (r.bytes) out += ":" + *r.bytes;
  }
  return out;
}

TEST(CallClaims, NamedCallRunsOnceItsBytesAreThereInEitherOrder) {
  struct Case {
    bool bytes_first;
    std::string on_claim, on_bytes;
  };
  for (const Case& c : {Case{true, "1:bytes:A", ""}, Case{false, "", "1:bytes:A"}}) {
    SCOPED_TRACE(c.bytes_first);
    Claims claims;
    std::string first = c.bytes_first ? seen(claims.arrive("main", 1, "A")) : "";
    EXPECT_EQ(seen(claims.claim("main", 1, 1)), c.on_claim);
    if (!c.bytes_first) first = seen(claims.arrive("main", 1, "A"));
    EXPECT_EQ(first, c.on_bytes);
    EXPECT_EQ(claims.held("main"), 0u);
    EXPECT_EQ(claims.waiting("main"), 0u);
  }
}

TEST(CallClaims, CallsAfterAWaitingClaimKeepTheirOrder) {
  Claims claims;
  EXPECT_EQ(seen(claims.call("main", 1)), "1:plain");
  EXPECT_EQ(seen(claims.claim("main", 7, 2)), "");
  EXPECT_EQ(seen(claims.call("main", 3)), "");
  EXPECT_EQ(seen(claims.claim("main", 8, 4)), "");
  // Other windows do not wait for this one.
  EXPECT_EQ(seen(claims.call("note", 9)), "9:plain");
  EXPECT_EQ(seen(claims.arrive("main", 7, "A")), "2:bytes:A 3:plain");
  EXPECT_EQ(seen(claims.arrive("main", 8, "B")), "4:bytes:B");
  EXPECT_EQ(seen(claims.call("main", 5)), "5:plain");
}

TEST(CallClaims, ClaimsNamingNoBytesAreRefusedNotKeptWaiting) {
  Claims claims;
  // Bytes 2 came, so 1 never will; a claim of 0 names nothing.
  claims.arrive("main", 2, "B");
  EXPECT_EQ(seen(claims.claim("main", 1, 1)), "1:none");
  EXPECT_EQ(seen(claims.claim("main", 0, 2)), "2:none");
  EXPECT_EQ(seen(claims.claim("main", 2, 3)), "3:bytes:B");
  // Claimed once only.
  EXPECT_EQ(seen(claims.claim("main", 2, 4)), "4:none");
  // A claim waiting when later bytes arrive is refused then.
  EXPECT_EQ(seen(claims.claim("main", 3, 5)), "");
  EXPECT_EQ(seen(claims.arrive("main", 4, "D")), "5:none");
  EXPECT_EQ(claims.held("main"), 1u);
}

TEST(CallClaims, BytesNoClaimWillNameAreDropped) {
  Claims claims;
  claims.arrive("main", 1, "A");
  claims.arrive("main", 2, "B");
  EXPECT_EQ(seen(claims.claim("main", 2, 1)), "1:bytes:B");
  EXPECT_EQ(claims.held("main"), 0u);
  // Late or repeated bytes of a claimed number are not kept.
  claims.arrive("main", 2, "again");
  claims.arrive("main", 1, "late");
  EXPECT_EQ(claims.held("main"), 0u);
}

TEST(CallClaims, ReloadOrCloseDropsBytesAndReturnsWaitingCalls) {
  Claims claims;
  claims.arrive("main", 1, "A");
  claims.claim("main", 2, 1);
  claims.call("main", 2);
  claims.arrive("note", 1, "N");
  EXPECT_EQ(seen(claims.drop("main")), "1:dropped 2:dropped");
  EXPECT_EQ(claims.held("main"), 0u);
  EXPECT_EQ(claims.waiting("main"), 0u);
  EXPECT_EQ(seen(claims.drop("main")), "");
  // The new document starts afresh; the other window keeps its bytes.
  EXPECT_EQ(seen(claims.call("main", 3)), "3:plain");
  EXPECT_EQ(claims.held("note"), 1u);
}

TEST(CallClaims, AWindowCannotClaimAnotherWindowsBytes) {
  Claims claims;
  claims.arrive("main", 1, "A");
  // The other window waits for bytes of its own, and is refused once they pass.
  EXPECT_EQ(seen(claims.claim("note", 1, 1)), "");
  EXPECT_EQ(seen(claims.arrive("note", 2, "N")), "1:none");
  EXPECT_EQ(seen(claims.claim("main", 1, 2)), "2:bytes:A");
}

}  // namespace
}  // namespace vexalune::shell
