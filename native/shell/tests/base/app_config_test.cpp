/*
 * Checks the values build_app_config returns, the policy text made from them, and which URLs
 * is_openable_url accepts. Expected values are written out as literals, so a changed setting fails
 * here until the test is changed too.
 */
#include "app_config.h"

#include <gtest/gtest.h>

namespace vexalune::shell {
namespace {

TEST(AppConfig, IdentityAndMainWindow) {
  AppConfig config = build_app_config();
  EXPECT_EQ(config.identity.name, "Vexalune");
  EXPECT_EQ(config.identity.version, "0.1.0");
  EXPECT_EQ(config.identity.identifier, "app.vexalune.Vexalune");
  EXPECT_EQ(config.identity.package_name, "vexalune");
  EXPECT_EQ(config.identity.authors, "Vexalune");
  const WindowDefinition& w = config.main_window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Vexalune");
  // Pairs compare width and height in one check, and a failure shows both.
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1200, 800));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(900, 600));
  EXPECT_TRUE(w.title_text_hidden);
  EXPECT_FALSE(w.devtools);
  EXPECT_TRUE(w.file_drop);
}

TEST(AppConfig, ContentSecurityPolicy) {
  AppConfig config = build_app_config();
  std::string policy = csp_text(config.csp);
  // The text is compared whole, so reordering directives or sources fails as well as changing one.
  EXPECT_EQ(policy,
            "default-src 'self'; img-src 'self' asset: http://asset.localhost blob: data:; "
            "style-src 'self' 'unsafe-inline'; script-src 'self'");
  // The four directives with their separators come to 20 + 58 + 34 + 17 characters.
  EXPECT_EQ(policy.size(), 129u);
  // No network origin in any directive.
  EXPECT_EQ(policy.find("https:"), std::string::npos);
  // With no hashes the page's policy equals the plain one; a given hash is quoted and added at the
  // end of script-src, the last directive.
  EXPECT_EQ(csp_for_html(config.csp, {}), policy);
  EXPECT_EQ(csp_for_html(config.csp, {"sha256-abc="}),
            "default-src 'self'; img-src 'self' asset: http://asset.localhost blob: data:; "
            "style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-abc='");
}

TEST(OpenableUrl, SchemesTheOpenerAccepts) {
  // The cases cover an upper-case scheme, which is accepted, and a missing scheme, a scheme with
  // nothing after it and a space inside the scheme, which are refused.
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.com/a", true},
      {"HTTP://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+4930123", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,hi", false},
      {"vexalune://localhost/index.html", false},
      {"example.com", false},
      {"", false},
      {"https:", false},
      {"mailto:", false},
      {"ht tp://x", false},
  };
  // Printing the URL tells which row failed, since all rows share this line.
  for (const auto& c : cases) EXPECT_EQ(is_openable_url(c.url), c.ok) << c.url;
}

}  // namespace
}  // namespace vexalune::shell
