/*
 * Decides whether a caller may run a command. make_command_policy builds the function that a
 * CommandRouter takes as its policy, and that function passes each request to check_command. There
 * the window label, page address, token and command name are checked first, and a few HTTP
 * commands then have their arguments checked against the URL scope or the owner of a handle.
 * Results are strings: empty means allowed, anything else is the refusal text. The tables are
 * function-local statics, built on first use and not changed afterwards.
 */
#include "permissions.h"

#include <algorithm>
#include <unordered_set>

#include "app_origin.h"

namespace mavoli {
namespace {

// Flattens the grouped table once, so that a lookup is a single hash probe. The set holds views
// rather than copies, so the names in granted_commands() must live as long as the program.
const std::unordered_set<std::string_view>& granted_set() {
  static const std::unordered_set<std::string_view> set = [] {
    std::unordered_set<std::string_view> out;
    for (const auto& group : granted_commands()) out.insert(group.commands.begin(), group.commands.end());
    return out;
  }();
  return set;
}

// A live handle owned by another window is refused; an unknown one is left to the bridge, which
// answers that it does not exist (so a finished body can still be cancelled without an error).
std::string check_handle_owner(const CallerInfo& caller, std::string_view command,
                               std::optional<std::string> owner) {
  // With a handle owned by "main", a call from "window-2" gets the same text as a command that is
  // not granted. No owner at all, whether the id was malformed, the handle unknown or the owner
  // list gone, passes.
  if (owner && *owner != caller.window_label) return command_refusal(command);
  return {};
}

}  // namespace

// Labels are glob patterns for glob_matches, so "main" matches only itself while "window-*"
// matches "window-2". The page origin is compared as a prefix.
const Capability& interface_capability() {
  static const Capability capability{"default", {"main", "window-*"}, kAppPagePrefix};
  return capability;
}

// This table is the allow list: a command missing here is refused whatever its arguments. Names
// match whole, so a new command needs its own entry. One that works on a handle owned by a window
// may also need a branch in check_command.
const std::vector<FacilityGrant>& granted_commands() {
  static const std::vector<FacilityGrant> table{
      {"application information",
       {"app.version", "app.name", "app.identifier", "app.shell_version", "app.package_kind",
        "app.register_listener", "app.remove_listener"}},
      {"events", {"event.emit", "event.emit_to", "event.listen", "event.unlisten"}},
      {"deep links", {"deep_link.get_current"}},
      {"HTTP bridge",
       {"http.fetch", "http.fetch_send", "http.fetch_read_body", "http.fetch_cancel",
        "http.fetch_cancel_body"}},
      // Beyond the table above: service requests in one round trip through app://localhost/__bridge/,
      // downloads straight to disk, and files the user chose, by handle.
      {"HTTP streams", {"http.stream_tickets", "http.stream_cancel", "http.download", "http.fetch_append_body"}},
      {"files", {"files.choose", "files.slice", "files.release"}},
      {"shell", {"shell.open"}},
      {"notifications",
       {"notification.is_permission_granted", "notification.request_permission",
        "notification.check_permissions", "notification.permission_state", "notification.notify",
        "notification.show", "notification.batch", "notification.cancel", "notification.get_active",
        "notification.get_pending", "notification.remove_active", "notification.register_action_types",
        "notification.register_listener", "notification.create_channel", "notification.delete_channel",
        "notification.list_channels"}},
      {"process", {"process.exit", "process.restart"}},
      {"updater", {"updater.check", "updater.download", "updater.install", "updater.download_and_install"}},
      {"window state",
       {"window_state.filename", "window_state.restore_state", "window_state.save_window_state"}},
      {"window queries",
       {"window.get_all_windows",
        "window.scale_factor",
        "window.inner_position",
        "window.outer_position",
        "window.inner_size",
        "window.outer_size",
        "window.is_fullscreen",
        "window.is_minimized",
        "window.is_maximized",
        "window.is_focused",
        "window.is_decorated",
        "window.is_resizable",
        "window.is_maximizable",
        "window.is_minimizable",
        "window.is_closable",
        "window.is_visible",
        "window.is_enabled",
        "window.is_always_on_top",
        "window.title",
        "window.theme",
        "window.current_monitor",
        "window.primary_monitor",
        "window.monitor_from_point",
        "window.available_monitors",
        "window.cursor_position"}},
      {"window actions",
       {"window.show", "window.hide", "window.close", "window.minimize", "window.maximize",
        "window.unmaximize", "window.toggle_maximize", "window.internal_toggle_maximize",
        "window.set_fullscreen", "window.start_dragging"}},
      {"web view",
       {"webview.create_webview_window", "webview.get_all_webviews", "webview.webview_position",
        "webview.webview_size", "webview.set_webview_zoom", "webview.internal_toggle_devtools"}},
      {"menus",
       {"menu.new",
        "menu.create_default",
        "menu.append",
        "menu.prepend",
        "menu.insert",
        "menu.remove",
        "menu.remove_at",
        "menu.items",
        "menu.get",
        "menu.popup",
        "menu.set_as_app_menu",
        "menu.set_as_window_menu",
        "menu.set_as_windows_menu_for_nsapp",
        "menu.set_as_help_menu_for_nsapp",
        "menu.text",
        "menu.set_text",
        "menu.is_enabled",
        "menu.set_enabled",
        "menu.set_accelerator",
        "menu.is_checked",
        "menu.set_checked",
        "menu.set_icon"}},
      {"tray",
       {"tray.new", "tray.get_by_id", "tray.remove_by_id", "tray.set_icon", "tray.set_menu",
        "tray.set_tooltip", "tray.set_title", "tray.set_visible", "tray.set_temp_dir_path",
        "tray.set_icon_as_template", "tray.set_show_menu_on_left_click"}},
      {"images", {"image.new", "image.from_bytes", "image.from_path", "image.rgba", "image.size"}},
      {"paths",
       {"path.resolve_directory", "path.resolve", "path.normalize", "path.join", "path.dirname",
        "path.extname", "path.basename", "path.is_absolute"}},
      {"resources", {"resources.close"}},
  };
  return table;
}

// check_command does not read this list. These names are refused because granted_commands() lacks
// them, so deleting one here grants nothing.
const std::vector<std::string_view>& not_granted_commands() {
  static const std::vector<std::string_view> refused{
      "window.set_focus",
      "window.destroy",
      "window.set_size",
      "window.set_position",
      "window.set_title",
      "window.set_decorations",
      "window.unminimize",
      "window.set_min_size",
      "window.set_max_size",
      "window.set_resizable",
      "window.set_always_on_top",
      "window.set_always_on_bottom",
      "window.set_skip_taskbar",
      "window.set_icon",
      "window.center",
      "window.request_user_attention",
      "window.set_cursor_icon",
      "window.set_cursor_position",
      "window.set_cursor_grab",
      "window.set_ignore_cursor_events",
      "window.set_enabled",
      "window.set_shadow",
      "window.create",
      "webview.create_webview",
      "webview.webview_close",
      "webview.set_webview_size",
      "webview.set_webview_position",
      "webview.set_webview_focus",
      "webview.reparent",
      "webview.clear_all_browsing_data",
      "shell.execute",
      "shell.spawn",
      "shell.kill",
      "shell.stdin_write",
      "app.set_app_theme",
      "app.default_window_icon",
      "app.show",
      "app.hide",
      "event.emit_filter",
      "deep_link.register",
      "deep_link.unregister",
      "deep_link.is_registered",
      "process.kill",
      "path.resolve_resource",
  };
  return refused;
}

// Returns nullopt for anything but a non-negative integer: 7 gives 7, while -1, 7.5 and "7" give
// nothing. Numbers read from a page arrive as integers when integral, because
// ScriptValueReader::number converts them.
std::optional<uint64_t> handle_id_argument(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  // An unsigned value above 2^63 - 1 turns negative in the int64_t conversion and is rejected as
  // well.
  if (it == args.end() || !it->is_number_integer() || it->get<int64_t>() < 0) return std::nullopt;
  return it->get<uint64_t>();
}

bool is_granted(std::string_view command) {
  return granted_set().contains(command);
}

// Only "*" is special, and it may stand for no characters; the rest compares byte by byte. The
// whole text has to match, not just a part of it.
bool glob_matches(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: the last "*" seen.
  size_t p = 0, t = 0;
  size_t star = std::string_view::npos, star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Records where to resume, and first tries the star as an empty match.
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last star takes one more character and matching restarts after it. For
      // "*ab" against "aab", the star starts empty, "a" matches, then "b" meets "a"; the star
      // takes the first "a", and "ab" matches the rest.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars were skipped as empty matches, so "window-*" also matches "window-". Any other
  // pattern left over means the text was too short.
  return p == pattern.size();
}

bool is_interface_window(std::string_view window_label) {
  const auto& labels = interface_capability().window_labels;
  return std::any_of(labels.begin(), labels.end(),
                     [&](std::string_view glob) { return glob_matches(glob, window_label); });
}

bool is_interface_page(std::string_view page_uri) {
  return page_uri.starts_with(interface_capability().page_origin);
}

std::string command_refusal(std::string_view command) {
  return "command " + std::string(command) + " not allowed";
}

// Returns an empty string to allow the command, otherwise the message for the page. owners may be
// null, in which case the ownership checks pass.
std::string check_command(const CallerInfo& caller, std::string_view command, const nlohmann::json& args,
                          const UrlScopeCheck& scope, const HttpHandleOwners* owners) {
  // These four checks come before any look at the arguments and share one message, so the caller
  // does not learn which of them failed.
  if (!is_interface_window(caller.window_label) || !is_interface_page(caller.page_uri) ||
      !caller.token_valid || !is_granted(command)) {
    return command_refusal(command);
  }

  if (command == "http.fetch") {
    // contains() has to come before the lookup: operator[] on a const json object requires the key
    // to exist.
    const nlohmann::json* url = args.is_object() && args.contains("url") ? &args["url"] : nullptr;
    if (!url || !url->is_string()) {
      // Shows the offending value as JSON, so a url of 5 ends the message with "5" and an absent
      // one with "(missing)".
      return "url not allowed on the configured scope: " + (url ? url->dump() : std::string("(missing)"));
    }
    auto verdict = scope(url->get<std::string>());
    return verdict.ok() ? std::string() : verdict.error();
  }
  // These commands name a request by "rid", the two below name a response body by "bodyId", and
  // each kind has its own owner lookup.
  if (command == "http.fetch_send" || command == "http.fetch_cancel" || command == "http.fetch_append_body") {
    auto id = handle_id_argument(args, "rid");
    return check_handle_owner(caller, command, id && owners ? owners->request_owner(*id) : std::nullopt);
  }
  if (command == "http.fetch_read_body" || command == "http.fetch_cancel_body") {
    auto id = handle_id_argument(args, "bodyId");
    return check_handle_owner(caller, command, id && owners ? owners->body_owner(*id) : std::nullopt);
  }
  return {};
}

// The owners are fetched anew for each command, and live_owners holds the shared pointer until
// check_command returns, so they cannot be destroyed in the middle of a check.
CommandRouter::Policy make_command_policy(UrlScopeCheck scope, HttpHandleOwnersSource owners) {
  return [scope = std::move(scope), owners = std::move(owners)](
             const CallerInfo& caller, std::string_view command, const nlohmann::json& args) {
    auto live_owners = owners ? owners() : nullptr;
    return check_command(caller, command, args, scope, live_owners.get());
  };
}

// Holding only a weak pointer, the policy does not keep the owners alive. Once they are gone,
// lock() gives null and the ownership checks pass, while the other checks still apply.
CommandRouter::Policy make_command_policy(UrlScopeCheck scope, std::weak_ptr<const HttpHandleOwners> owners) {
  return make_command_policy(std::move(scope), HttpHandleOwnersSource([owners = std::move(owners)] {
                               return owners.lock();
                             }));
}

}  // namespace mavoli
