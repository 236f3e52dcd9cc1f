#pragma once
// The application's built-in configuration: identity, the main window, the
// content security policy and the permission tables. Everything here is a
// constant of the build; there is no configuration file.

#include <string>
#include <string_view>
#include <vector>

namespace vexalune::shell {

struct ProductIdentity {
  std::string name;
  std::string version;
  std::string identifier;
  std::string description;
  std::string package_name;
  std::string authors;
};

struct WindowDefinition {
  std::string label;
  std::string page;
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool title_text_hidden = false;
  bool devtools = false;
  bool file_drop = false;
};

// One entry of the permission tables: operation identifiers granted (or
// denied) to the windows whose label matches one of the patterns.
struct PermissionEntry {
  std::vector<std::string> operations;
  std::vector<std::string> window_patterns;
};

struct PermissionTables {
  std::vector<PermissionEntry> grants;
  std::vector<PermissionEntry> denials;
};

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

struct AppConfig {
  ProductIdentity identity;
  WindowDefinition main_window;
  std::vector<CspDirective> csp;
  PermissionTables permissions;
};

// The configuration as built into this program. Fails only when a constant
// cannot be turned into its value (the version, the label patterns).
AppConfig build_app_config();

// The policy text as the configuration holds it ("default-src 'self'; ...").
std::string csp_text(const std::vector<CspDirective>& directives);

// The policy sent with an HTML file: the configured directives with the
// shell's script hashes added to "script-src".
std::string csp_for_html(const std::vector<CspDirective>& directives,
                         const std::vector<std::string>& script_hashes);

// The opener accepts only these schemes (lower case, without the colon).
bool is_openable_url(std::string_view url);

}  // namespace vexalune::shell
