/*
 * Sends links to the user's default application by two routes that meet in the shell.open command.
 * A script injected into pages catches clicks on external links and invokes the command, which can
 * also be called directly; either way the URL is checked against the scope before the launcher
 * sees it. The launcher works asynchronously, and the command's reply is settled from its
 * callback.
 */
#include "shell_open.h"

#include <gio/gio.h>

#include <memory>
#include <regex>

#include "permissions.h"

namespace mavoli {

bool shell_open_allowed(std::string_view url) {
  // Compiled once, on first use. The search accepts a match anywhere in `url`, so tying it to the
  // start is up to the pattern's own anchors.
  static const std::regex scope(std::string(kShellOpenScope), std::regex::ECMAScript);
  return std::regex_search(url.begin(), url.end(), scope);
}

UrlLauncher default_url_launcher() {
  return [](const std::string& url, std::function<void(Status)> done) {
    // The C callback can carry only a pointer, so `done` moves to the heap; release() below hands
    // it over, and the callback's unique_ptr frees it after the call.
    auto owned = std::make_unique<std::function<void(Status)>>(std::move(done));
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(Status)>> callback(
              static_cast<std::function<void(Status)>*>(data));
          g_autoptr(GError) error = nullptr;
          if (g_app_info_launch_default_for_uri_finish(result, &error)) {
            (*callback)(Status());
          } else {
            (*callback)(Failure{error->message});
          }
        },
        owned.release());
  };
}

void register_shell_commands(CommandRouter& router, UrlLauncher launcher) {
  router.add("shell.open", [launcher = std::move(launcher)](const CallerInfo&, const nlohmann::json& args,
                                                            CommandReplyPtr reply) {
    // The order matters: operator[] on a const json object requires the key to exist, so
    // contains() comes first.
    if (!args.is_object() || !args.contains("path") || !args["path"].is_string()) {
      return reply->reject("shell.open expects {path}");
    }
    // An explicit null counts as absent.
    if (args.contains("with") && !args["with"].is_null()) {
      return reply->reject("opening with a chosen program is not supported");
    }
    std::string url = args["path"].get<std::string>();
    if (!shell_open_allowed(url)) return reply->reject("url not allowed on the shell open scope: " + url);
    launcher(url, [reply](Status status) {
      if (status) {
        reply->resolve(nullptr);
      } else {
        g_warning("[shell] could not open a link: %s", status.error().c_str());
        reply->reject("could not open the link: " + status.error());
      }
    });
  });
}

// The script tests the resolved `link.href`, so a relative "/help" on an https page counts as an
// https link and is opened outside too.
void add_external_link_rule(WebKitUserContentManager* content_manager) {
  static constexpr const char* kScript = R"JS((() => {
  const external = /^(https?:\/\/|mailto:|tel:)/;
  window.addEventListener("click", (event) => {
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const link = start ? start.closest("a") : null;
    if (!link || link.target !== "_blank") return;
    const address = link.getAttribute("href") || "";
    const url = link.href || address;
    if (!external.test(url)) return;
    event.preventDefault();
    const bridge = window.__MAVOLI__;
    if (bridge) bridge.invoke("shell.open", { path: url }).catch((error) => console.warn("[shell] open failed:", error));
  });
})();)JS";
  // Injected at document start, so the listener is in place before the page's own scripts run. The
  // content manager keeps its own reference, and ours is dropped on return.
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(kScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_manager, script);
}

}  // namespace mavoli
