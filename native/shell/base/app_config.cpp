/*
 * Builds the shell's fixed configuration, renders its content security policy as text and decides
 * which URLs may be opened. build_app_config fills one AppConfig from literals and the version
 * constant, and throws rather than return a bad version or an empty window pattern. The policy
 * stays a list of directives until csp_text joins it, so csp_for_html can extend a copy for one
 * page and reuse the same joining. The URL check stands apart and reads nothing from the
 * configuration.
 */
#include "app_config.h"

#include <stdexcept>

#include "vexalune_version.h"

namespace vexalune::shell {

namespace {

// Accepts exactly three dot-separated runs of digits, so "1.2.3" passes while "1.2" and
// "1.2.3-beta" fail. The loop also runs once with i at the end of the text: that pass finds no
// digits and refuses an empty string or a trailing dot, as in "1.2.".
bool is_semver(std::string_view v) {
  int parts = 0;
  size_t i = 0;
  while (i <= v.size()) {
    size_t start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
    if (i == start) return false;
    // A lone "0" is a valid part, but "01" is not.
    if (v[start] == '0' && i - start > 1) return false;
    ++parts;
    if (i == v.size()) break;
    if (v[i] != '.') return false;
    ++i;
  }
  return parts == 3;
}

// Initialised at run time, so build_app_config must not be called from another file's static
// initialiser, which could run first.
const std::vector<std::string> kPatterns = {"main", "main-*", "note-*"};

// The shell's own operations by group; the identifiers are the shell's.
std::vector<std::string> granted_operations() {
  return {// application
          "app:name", "app:version", "app:identifier", "app:bundle-type", "app:shell-version",
          "app:supports-multiple-windows", "app:register-listener", "app:remove-listener",
          // events
          "event:listen", "event:unlisten", "event:emit", "event:emit-to",
          // images
          "image:new", "image:from-bytes", "image:from-path", "image:rgba", "image:size",
          // menus
          "menu:new", "menu:new-item", "menu:default", "menu:append", "menu:prepend", "menu:insert",
          "menu:remove", "menu:remove-at", "menu:items", "menu:get", "menu:text", "menu:set-text",
          "menu:is-enabled", "menu:set-enabled", "menu:is-checked", "menu:set-checked",
          "menu:set-accelerator", "menu:set-icon", "menu:popup", "menu:set-as-app-menu",
          "menu:set-as-window-menu", "menu:set-as-windows-menu-and-help-menu",
          // paths
          "path:resolve-directory", "path:resolve", "path:join", "path:normalize", "path:basename",
          "path:dirname", "path:extname", "path:is-absolute",
          // resources
          "resources:close",
          // tray
          "tray:new", "tray:get-by-id", "tray:remove-by-id", "tray:set-icon",
          "tray:set-icon-as-template", "tray:set-menu", "tray:set-show-menu-on-left-click",
          "tray:set-title", "tray:set-tooltip", "tray:set-visible", "tray:set-temp-dir-path",
          "tray:set-menu-on-left-click",
          // web views
          "webview:get-all-webviews", "webview:webview-position", "webview:webview-size",
          "webview:internal-toggle-devtools",
          // windows: read-only queries and the maximise toggle
          "window:get-all-windows", "window:title", "window:theme", "window:scale-factor",
          "window:inner-size", "window:outer-size", "window:inner-position",
          "window:outer-position", "window:is-focused", "window:is-fullscreen",
          "window:is-maximized", "window:is-minimized", "window:is-visible", "window:is-enabled",
          "window:is-decorated", "window:is-resizable", "window:is-maximizable",
          "window:is-minimizable", "window:is-closable", "window:is-always-on-top",
          "window:current-monitor", "window:primary-monitor", "window:available-monitors",
          "window:monitor-from-point", "window:cursor-position", "window:activity-name",
          "window:scene-identifier", "window:internal-toggle-maximize",
          // window title
          "window:set-title",
          // opener
          "opener:open-url"};
}

}  // namespace

AppConfig build_app_config() {
  AppConfig config;
  // Filled by position: the members are all strings, so a swapped pair would still compile. The
  // order must follow ProductIdentity.
  config.identity = {"Vexalune",
                     vexalune::kVersion,
                     "app.vexalune.Vexalune",
                     "Local-first notes in folders, on your own machine",
                     "vexalune",
                     "Vexalune"};
  if (!is_semver(config.identity.version)) {
    throw std::runtime_error("invalid application version: " + config.identity.version);
  }
  // Also positional: 1200 by 800 is the initial size and 900 by 600 the minimum.
  config.main_window = {"main",
                        "index.html",
                        "Vexalune",
                        1200,
                        800,
                        900,
                        600,
                        /*title_text_hidden=*/true,
                        /*devtools=*/false,
                        /*file_drop=*/true};
  config.csp = {
      {"default-src", {"'self'"}},
      {"img-src", {"'self'", "asset:", "http://asset.localhost", "blob:", "data:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"script-src", {"'self'"}},
  };
  for (const auto& p : kPatterns) {
    if (p.empty()) throw std::runtime_error("invalid window label pattern");
  }
  config.permissions.grants.push_back({granted_operations(), kPatterns});
  // granted_operations also lists this operation for the same patterns, so it stands in both
  // tables.
  config.permissions.denials.push_back({{"webview:internal-toggle-devtools"}, kPatterns});
  return config;
}

// A directive without sources comes out as its bare name.
std::string csp_text(const std::vector<CspDirective>& directives) {
  std::string out;
  for (const auto& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) out += " " + s;
  }
  return out;
}

std::string csp_for_html(const std::vector<CspDirective>& directives,
                         const std::vector<std::string>& script_hashes) {
  // Works on a copy, so one page's hashes never reach the caller's directives.
  std::vector<CspDirective> with_hashes = directives;
  for (auto& d : with_hashes) {
    if (d.name == "script-src") {
      // Hashes arrive without quotes and gain the single quotes CSP syntax needs. Without a
      // "script-src" directive they are dropped.
      for (const auto& h : script_hashes) d.sources.push_back("'" + h + "'");
    }
  }
  return csp_text(with_hashes);
}

bool is_openable_url(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    // Digits, "+", "-" and "." are allowed only after the first character. Leading white space
    // therefore refuses the URL.
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
    // Folds to lower case so that "HTTPS" matches the comparisons below.
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (scheme == "http" || scheme == "https") {
    return url.substr(colon + 1).starts_with("//") && url.size() > colon + 3;
  }
  // These schemes take no slashes, just at least one character after the colon.
  if (scheme == "mailto" || scheme == "tel") return url.size() > colon + 1;
  return false;
}

}  // namespace vexalune::shell
