/*
 * Answers the interface's window and web-view commands and gives the rest of the host a way to
 * show or hide a window by label. register_window_control_commands adds handlers to the router;
 * most of them find the addressed window, reject the call if it is not there, then act on it or
 * read from it. Simple actions and queries live in tables that are walked at registration, while
 * commands with arguments have handlers of their own. New windows pass through
 * web_view_window_config, which checks the request before anything is created. Sizes and positions
 * are reported in physical pixels.
 */
#include "window_control.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

#include "app_origin.h"
#include "command_arguments.h"
#include "host_app.h"
#include "main_loop.h"
#include "permissions.h"

namespace mavoli {
namespace {

using nlohmann::json;

// Shared by window.toggle_maximize, which applies it unconditionally, and
// window.internal_toggle_maximize, which first checks that the window is resizable.
void toggle_maximize(GtkWindow* window) {
  if (gtk_window_is_maximized(window)) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

// Moves the window with the pointer, for the interface's own title bar. The button is still down
// when this arrives (the page sends it on mousedown), so the window manager takes over from here.
void start_dragging(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gint x = 0;
  gint y = 0;
  // Gives coordinates relative to the root window, which is what the move drag expects, so no
  // conversion from page coordinates is needed.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // The request comes from the page and not from a GDK event, so there is no event time to pass
  // on.
  gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

// A plain function pointer is enough because the lambdas in the table capture nothing, which also
// lets the table be constexpr.
struct WindowAction {
  std::string_view command;
  void (*run)(GtkWindow*);
};

// A row here is all a command without arguments needs, as registration loops over the table. Keep
// the array size equal to the number of rows: a larger size would leave rows with an empty command
// and a null function.
constexpr std::array<WindowAction, 9> kActions{{
    {"window.show", [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); }},
    {"window.hide", [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); }},
    {"window.close", [](GtkWindow* w) { gtk_window_close(w); }},
    {"window.minimize", [](GtkWindow* w) { gtk_window_iconify(w); }},
    {"window.maximize", [](GtkWindow* w) { gtk_window_maximize(w); }},
    {"window.unmaximize", [](GtkWindow* w) { gtk_window_unmaximize(w); }},
    {"window.toggle_maximize", toggle_maximize},
    // The title bar's double click: only a window that may change size toggles.
    {"window.internal_toggle_maximize",
     [](GtkWindow* w) {
       if (gtk_window_get_resizable(w)) toggle_maximize(w);
     }},
    {"window.start_dragging", start_dragging},
}};

// For yes-or-no questions that need just the GtkWindow; readers that return other JSON or need the
// web view are in window_queries.
struct WindowQuery {
  std::string_view command;
  bool (*read)(GtkWindow*);
};

// The explicit bool return type matters: gboolean is an int, and the reply should be true or false
// instead of 1 or 0.
constexpr std::array<WindowQuery, 3> kQueries{{
    {"window.is_maximized", [](GtkWindow* w) -> bool { return gtk_window_is_maximized(w); }},
    {"window.is_visible", [](GtkWindow* w) -> bool { return gtk_widget_get_visible(GTK_WIDGET(w)); }},
    {"window.is_focused", [](GtkWindow* w) -> bool { return gtk_window_is_active(w); }},
}};

// The window a command addresses: args.label, else the caller's own window.
HostWindow* addressed_window(HostApp& app, const CallerInfo& caller, const json& args, std::string& label) {
  // The label is filled in even when no window is found, so the caller can name it in the
  // rejection. With a caller in "main", {"label": "window-2"} addresses "window-2", while
  // {"label": 2} is not a string and leaves "main".
  label = caller.window_label;
  if (args.is_object() && args.contains("label") && args["label"].is_string())
    label = args["label"].get<std::string>();
  return app.windows().find(label);
}

// A window that is not yet realised has no GdkWindow; it reports no state flags, so the
// full-screen and minimised queries answer false.
GdkWindowState window_state(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState{};
}

// GTK measures in logical units, so the scale factor is multiplied in: 1200 x 800 at scale 2 is
// reported as 2400 x 1600.
json physical_size(GtkWidget* widget, int width, int height) {
  int scale = gtk_widget_get_scale_factor(widget);
  return {{"width", width * scale}, {"height", height * scale}};
}

// Scales a position in the same way: (100, 50) at scale 2 becomes (200, 100).
json physical_position(GtkWidget* widget, int x, int y) {
  int scale = gtk_widget_get_scale_factor(widget);
  return {{"x", x * scale}, {"y", y * scale}};
}

// The frame includes the window manager's decorations, unlike gtk_window_get_size. Without a
// GdkWindow the rectangle stays all zero.
GdkRectangle frame_of(GtkWindow* window) {
  GdkRectangle frame{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) gdk_window_get_frame_extents(gdk, &frame);
  return frame;
}

using WindowReader = std::function<json(HostWindow&)>;

// Readers take the HostWindow, not just its GtkWindow, because the webview queries measure the
// view inside it. The list is built on first use and then shared.
const std::vector<std::pair<const char*, WindowReader>>& window_queries() {
  static const std::vector<std::pair<const char*, WindowReader>> queries{
      {"window.is_fullscreen",
       [](HostWindow& w) { return json((window_state(w.window) & GDK_WINDOW_STATE_FULLSCREEN) != 0); }},
      {"window.is_minimized",
       [](HostWindow& w) { return json((window_state(w.window) & GDK_WINDOW_STATE_ICONIFIED) != 0); }},
      {"window.is_decorated",
       [](HostWindow& w) { return json(static_cast<bool>(gtk_window_get_decorated(w.window))); }},
      {"window.is_resizable",
       [](HostWindow& w) { return json(static_cast<bool>(gtk_window_get_resizable(w.window))); }},
      {"window.is_maximizable",
       [](HostWindow& w) { return json(static_cast<bool>(gtk_window_get_resizable(w.window))); }},
      {"window.is_minimizable", [](HostWindow&) { return json(true); }},
      {"window.is_closable",
       [](HostWindow& w) { return json(static_cast<bool>(gtk_window_get_deletable(w.window))); }},
      {"window.is_enabled",
       [](HostWindow& w) { return json(static_cast<bool>(gtk_widget_get_sensitive(GTK_WIDGET(w.window)))); }},
      {"window.title",
       [](HostWindow& w) {
         // GTK returns null for a window whose title was never set; the page receives an empty
         // string instead.
         const char* title = gtk_window_get_title(w.window);
         return json(title ? title : "");
       }},
      {"window.scale_factor",
       [](HostWindow& w) { return json(gtk_widget_get_scale_factor(GTK_WIDGET(w.window))); }},
      {"window.theme",
       [](HostWindow& w) {
         // Must be a gboolean, not a bool: g_object_get writes through the pointer with the size
         // of the property's type.
         gboolean dark = FALSE;
         g_object_get(gtk_widget_get_settings(GTK_WIDGET(w.window)), "gtk-application-prefer-dark-theme",
                      &dark, nullptr);
         return json(dark ? "dark" : "light");
       }},
      {"window.inner_size",
       [](HostWindow& w) {
         int width = 0, height = 0;
         gtk_window_get_size(w.window, &width, &height);
         return physical_size(GTK_WIDGET(w.window), width, height);
       }},
      {"window.outer_size",
       [](HostWindow& w) {
         GdkRectangle frame = frame_of(w.window);
         return physical_size(GTK_WIDGET(w.window), frame.width, frame.height);
       }},
      {"window.inner_position",
       [](HostWindow& w) {
         int x = 0, y = 0;
         gtk_window_get_position(w.window, &x, &y);
         return physical_position(GTK_WIDGET(w.window), x, y);
       }},
      {"window.outer_position",
       [](HostWindow& w) {
         GdkRectangle frame = frame_of(w.window);
         return physical_position(GTK_WIDGET(w.window), frame.x, frame.y);
       }},
      {"webview.webview_size",
       [](HostWindow& w) {
         GtkAllocation a{};
         gtk_widget_get_allocation(GTK_WIDGET(w.view), &a);
         return physical_size(GTK_WIDGET(w.view), a.width, a.height);
       }},
      {"webview.webview_position",
       [](HostWindow& w) {
         // An allocation is the view's place inside the window, so this position is not a screen
         // position, unlike the window ones.
         GtkAllocation a{};
         gtk_widget_get_allocation(GTK_WIDGET(w.view), &a);
         return physical_position(GTK_WIDGET(w.view), a.x, a.y);
       }},
  };
  return queries;
}

// Returns the first key that holds a boolean. Values of other types are passed over:
// {"decorations": "no", "decorated": true} yields true. An empty result means no usable flag was
// given, which lets callers tell that apart from false and pick a default or reject.
std::optional<bool> flag_argument(const json& args, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (args.is_object() && args.contains(key) && args[key].is_boolean()) return args[key].get<bool>();
  }
  return std::nullopt;
}

void center_on_monitor(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // Without a GdkWindow the monitor cannot be determined, so the window simply stays where it is.
  if (!gdk) return;
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk);
  if (!monitor) return;
  GdkRectangle area{};
  // The work area leaves out panels and docks and may start away from the origin, which is why its
  // x and y are added below.
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  // On a work area of 1920 x 1040 at (0, 0), a 1200 x 800 window goes to (360, 120). A window
  // larger than the area would give a negative offset; the clamp to 0 keeps its top left corner on
  // the monitor.
  gtk_window_move(window, area.x + std::max(0, (area.width - width) / 2),
                  area.y + std::max(0, (area.height - height) / 2));
}

// The window is looked up by label when the posted call runs, not now, so one that has closed in
// the meantime is skipped instead of being reached through a stale pointer. The app is captured by
// reference and must still exist then.
void post_window_request(HostApp& app, std::string label, void (*request)(GtkWindow*)) {
  post_to_main_loop([&app, label = std::move(label), request] {
    if (HostWindow* window = app.windows().find(label)) request(window->window);
  });
}

}  // namespace

void request_show_and_focus(HostApp& app, std::string label) {
  // The label is copied here and moved only in the second post, since both requests need it.
  post_window_request(app, label, [](GtkWindow* w) { gtk_widget_show(GTK_WIDGET(w)); });
  post_window_request(app, std::move(label), [](GtkWindow* w) { gtk_window_present(w); });
}

void request_hide(HostApp& app, std::string label) {
  post_window_request(app, std::move(label), [](GtkWindow* w) { gtk_widget_hide(GTK_WIDGET(w)); });
}

// Turns the page's request into a WindowConfig, or a Failure with the reason; it creates nothing
// itself. Only the label is required, and the other fields have defaults.
Expected<WindowConfig> web_view_window_config(const json& args) {
  constexpr std::int64_t kLargestWindowSide = 16384;
  if (!args.is_object()) return Failure{"webview.create_webview_window expects an object"};
  // Accepts the options either flat or under "options".
  const json& options = args.contains("options") && args["options"].is_object() ? args["options"] : args;
  // Looks in the options first and then in the outer object, so {"label": "window-2", "options":
  // {"title": "Notes"}} finds both. Sizes and flags are read from the options object alone once
  // there is one.
  auto text = [&](const char* key) -> std::optional<std::string> {
    if (options.contains(key) && options[key].is_string()) return options[key].get<std::string>();
    if (args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
    return std::nullopt;
  };
  // Sizes outside what a window can have are refused below; anything that is not a whole number in
  // that range counts as such a size.
  auto number = [&](const char* key, int fallback) -> int {
    // A value that is not a number counts as absent: "900" in quotes gives the fallback.
    if (!options.contains(key) || !options[key].is_number()) return fallback;
    // The -1 carries a bad number to the size check below. A width of 20000 exceeds 16384, becomes
    // -1 and is refused, not cut down to the limit.
    return static_cast<int>(whole_number_in(options[key], 0, kLargestWindowSide).value_or(-1));
  };

  WindowConfig config;
  // A missing label becomes empty and fails the prefix test, so no label is ever made up for the
  // page.
  config.label = text("label").value_or("");
  // Windows the interface opens always carry a label that gives them the interface's capability.
  if (!config.label.starts_with("window-") || !is_interface_window(config.label)) {
    return Failure{"window labels must begin with \"window-\""};
  }
  std::string url = text("url").value_or("/");
  // A path such as "/settings" is completed by app_url. A double slash would name another host
  // under URL rules, so such text goes to the is_interface_page test instead.
  if (url.starts_with("/") && !url.starts_with("//")) {
    config.url = app_url(url);
  } else if (is_interface_page(url)) {
    config.url = url;
  } else {
    return Failure{"new windows show the embedded interface only"};
  }
  config.title = text("title").value_or("Mavoli");
  config.width = number("width", 1200);
  config.height = number("height", 800);
  config.min_width = number("minWidth", 800);
  config.min_height = number("minHeight", 600);
  // The size itself must be at least 1, while a minimum of 0 is accepted.
  if (config.width <= 0 || config.height <= 0 || config.min_width < 0 || config.min_height < 0) {
    return Failure{"invalid window size"};
  }
  config.resizable = flag_argument(options, {"resizable"}).value_or(true);
  // Either spelling works, "decorations" being tried first. Windows are undecorated by default
  // because the interface draws its own title bar.
  config.decorated = flag_argument(options, {"decorations", "decorated"}).value_or(false);
  config.maximized = flag_argument(options, {"maximized"}).value_or(false);
  config.fullscreen = flag_argument(options, {"fullscreen"}).value_or(false);
  config.visible = flag_argument(options, {"visible"}).value_or(true);
  config.focused = flag_argument(options, {"focus", "focused"}).value_or(true);
  return config;
}

// Handlers keep a plain pointer to the app and find the window anew on each call, as windows may
// come and go between commands. The app must outlive the router's use of these handlers.
void register_window_control_commands(HostApp& app) {
  HostApp* host = &app;
  for (const WindowAction& action : kActions) {
    app.router().add(std::string(action.command),
                     [host, run = action.run](const CallerInfo& caller, const json& args,
                                              CommandReplyPtr reply) {
                       std::string label;
                       HostWindow* window = addressed_window(*host, caller, args, label);
                       if (!window) return reply->reject("window " + label + " not found");
                       // Answer first: closing the last window ends the program, and the page should
                       // still hear that its request was taken.
                       reply->resolve(nullptr);
                       // Nothing may be reported after this point: the reply is already sent, and
                       // window.close may have ended the window.
                       run(window->window);
                     });
  }
  for (const WindowQuery& query : kQueries) {
    app.router().add(std::string(query.command),
                     [host, read = query.read](const CallerInfo& caller, const json& args,
                                               CommandReplyPtr reply) {
                       std::string label;
                       HostWindow* window = addressed_window(*host, caller, args, label);
                       if (!window) return reply->reject("window " + label + " not found");
                       reply->resolve(read(window->window));
                     });
  }

  // Same steps as the loop above, but the reader receives the whole HostWindow and returns
  // ready-made JSON.
  for (const auto& [command, read] : window_queries()) {
    app.router().add(command,
                     [host, read = read](const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
                       std::string label;
                       HostWindow* window = addressed_window(*host, caller, args, label);
                       if (!window) return reply->reject("window " + label + " not found");
                       reply->resolve(read(*window));
                     });
  }

  app.router().add("window.set_fullscreen",
                   [host](const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
                     std::string label;
                     HostWindow* window = addressed_window(*host, caller, args, label);
                     if (!window) return reply->reject("window " + label + " not found");
                     // Accepts the flag as "value" or "fullscreen". There is no default: without a
                     // boolean the call is rejected and the window keeps its state.
                     auto fullscreen = flag_argument(args, {"value", "fullscreen"});
                     if (!fullscreen) return reply->reject("window.set_fullscreen expects {value: boolean}");
                     if (*fullscreen) {
                       gtk_window_fullscreen(window->window);
                     } else {
                       gtk_window_unfullscreen(window->window);
                     }
                     reply->resolve(nullptr);
                   });

  // Lists every window whichever one is asking, so neither the caller nor the arguments are used.
  app.router().add("window.get_all_windows", [host](const CallerInfo&, const json&, CommandReplyPtr reply) {
    json labels = json::array();
    for (HostWindow* window : host->windows().all()) labels.push_back(window->label);
    reply->resolve(labels);
  });

  // Each window holds one web view, so the view goes by its window's label and both fields are
  // equal.
  app.router().add("webview.get_all_webviews", [host](const CallerInfo&, const json&, CommandReplyPtr reply) {
    json views = json::array();
    for (HostWindow* window : host->windows().all())
      views.push_back({{"label", window->label}, {"windowLabel", window->label}});
    reply->resolve(views);
  });

  app.router().add(
      "webview.set_webview_zoom", [host](const CallerInfo& caller, const json& args, CommandReplyPtr reply) {
        std::string label;
        HostWindow* window = addressed_window(*host, caller, args, label);
        if (!window) return reply->reject("window " + label + " not found");
        const json* value = args.is_object() && args.contains("value") ? &args["value"] : nullptr;
        // The type test has to come before get<double>, which throws on a value that is not a
        // number. Both limits are allowed: 0.1 and 5 pass, 5.1 is rejected.
        if (!value || !value->is_number() || value->get<double>() < 0.1 || value->get<double>() > 5.0) {
          return reply->reject("webview.set_webview_zoom expects {value} between 0.1 and 5");
        }
        // The level is a factor, so 1.0 is normal size and 1.5 is half as large again.
        webkit_web_view_set_zoom_level(window->view, value->get<double>());
        reply->resolve(nullptr);
      });

  // Checks the request, creates the window, places it and only then replies, so the page hears of
  // success once the window exists. A failure in either of the first two steps rejects with its
  // own message.
  app.router().add("webview.create_webview_window",
                   [host](const CallerInfo&, const json& args, CommandReplyPtr reply) {
                     auto config = web_view_window_config(args);
                     if (!config) return reply->reject(config.error());
                     auto created = host->create_window(config.value());
                     if (!created) return reply->reject(created.error());
                     // A maximized or full-screen window fills the monitor by itself, so centring
                     // is left to ordinary windows.
                     if (!config->maximized && !config->fullscreen)
                       center_on_monitor(created.value()->window);
                     reply->resolve(nullptr);
                   });
}

}  // namespace mavoli
