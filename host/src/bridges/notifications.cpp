/*
 * Shows desktop notifications over D-Bus and answers the page's notification commands. The work is
 * a chain of asynchronous steps: with_bus supplies the session bus, with_body_markup finds out how
 * the server reads body text, and show then sends Notify. The connection and the markup answer are
 * kept in the object for later calls. The callbacks capture a plain `this`, so the object must
 * outlive pending calls and the commands registered on the router.
 */
#include "notifications.h"

#include <memory>

namespace mavoli {
namespace {

// Serves as the bus name to call and also as the name of the interface its methods belong to.
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
// Applies to each call by itself. A first show makes two calls, GetCapabilities and Notify, so a
// silent server can delay its answer by up to 2 * 5000 ms = 10 seconds.
constexpr int kCallTimeoutMs = 5000;

// Calls a D-Bus method and hands the reply (or null on error) to `done`.
void call_method(GDBusConnection* bus, const char* destination, const char* path, const char* interface,
                 const char* method, GVariant* parameters, const char* reply_type,
                 std::function<void(GVariant* reply, GError* error)> done) {
  // The C callback can carry only a pointer, so the function is moved to the heap and released
  // into the call.
  auto owned = std::make_unique<std::function<void(GVariant*, GError*)>>(std::move(done));
  g_dbus_connection_call(
      bus, destination, path, interface, method, parameters, G_VARIANT_TYPE(reply_type),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes ownership back, so the function is freed after its one run.
        std::unique_ptr<std::function<void(GVariant*, GError*)>> callback(
            static_cast<std::function<void(GVariant*, GError*)>*>(data));
        g_autoptr(GError) error = nullptr;
        // Null on an error, on a timeout, and when the reply does not have the type `reply_type`,
        // so callers can unpack a non-null reply without checking its type. Reply and error are
        // freed after the callback and must not be kept by it.
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        (*callback)(reply, error);
      },
      owned.release());
}

// Asks the message bus itself, which answers even when no notification server is running.
void call_bus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* reply_type,
              std::function<void(GVariant*, GError*)> done) {
  call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
              parameters, reply_type, std::move(done));
}

}  // namespace

Notifications::Notifications(std::string app_name, std::string app_icon)
    : app_name_(std::move(app_name)), app_icon_(std::move(app_icon)) {}

// Runs `use` at once when an open connection is stored, otherwise later from the main context.
// Callers must cope with both, and with a null bus when connecting fails.
void Notifications::with_bus(std::function<void(GDBusConnection*)> use) {
  if (bus_ && !g_dbus_connection_is_closed(bus_.get())) return use(bus_.get());
  auto owned = std::make_unique<std::pair<Notifications*, std::function<void(GDBusConnection*)>>>(
      this, std::move(use));
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::pair<Notifications*, std::function<void(GDBusConnection*)>>> pending(
            static_cast<std::pair<Notifications*, std::function<void(GDBusConnection*)>>*>(data));
        g_autoptr(GError) error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        // The failure is not stored, so the next call tries to connect again.
        if (!bus) {
          g_warning("[notifications] no session bus: %s", error->message);
          return pending->second(nullptr);
        }
        // g_bus_get_finish hands over a reference. It is stored before `use` runs, so the raw
        // pointer passed on is backed by bus_.
        pending->first->bus_ = adopt(bus);
        pending->second(bus);
      },
      owned.release());
}

// Makes up to two queries: whether the name has an owner now and, if not, whether the bus could
// start a service of that name. No notification server is started by asking.
void Notifications::check_service(std::function<void(bool)> done) {
  with_bus([this, done = std::move(done)](GDBusConnection* bus) mutable {
    if (!bus) return done(false);
    call_bus(bus, "NameHasOwner", g_variant_new("(s)", kService), "(b)",
             [bus, done = std::move(done)](GVariant* reply, GError*) mutable {
               gboolean owned = FALSE;
               // Without a reply `owned` stays FALSE, so a failed first query still goes on to the
               // second.
               if (reply) g_variant_get(reply, "(b)", &owned);
               if (owned) return done(true);
               // Not running yet, but the bus may start it on the first call.
               call_bus(bus, "ListActivatableNames", nullptr, "(as)",
                        [done = std::move(done)](GVariant* names, GError*) {
                          bool activatable = false;
                          if (names) {
                            g_autoptr(GVariant) list = g_variant_get_child_value(names, 0);
                            // Only the array is allocated here; the strings belong to `list`,
                            // which must live until the loop is done.
                            g_autofree const char** items = g_variant_get_strv(list, nullptr);
                            for (const char** item = items; item && *item; ++item) {
                              activatable = activatable || g_strcmp0(*item, kService) == 0;
                            }
                          }
                          done(activatable);
                        });
             });
  });
}

// Asks the server once and answers from body_markup_ afterwards. If the query fails, this call
// goes on with false and the next one asks again.
void Notifications::with_body_markup(GDBusConnection* bus, std::function<void(bool)> use) {
  if (body_markup_) return use(*body_markup_);
  call_method(bus, kService, kPath, kService, "GetCapabilities", nullptr, "(as)",
              [this, use = std::move(use)](GVariant* reply, GError*) {
                bool markup = false;
                if (reply) {
                  g_autoptr(GVariant) list = g_variant_get_child_value(reply, 0);
                  g_autofree const char** items = g_variant_get_strv(list, nullptr);
                  for (const char** item = items; item && *item; ++item) {
                    markup = markup || g_strcmp0(*item, "body-markup") == 0;
                  }
                  body_markup_ = markup;  // only a real answer is remembered
                }
                use(markup);
              });
}

void Notifications::show(const std::string& title, const std::string& body,
                         std::function<void(Status)> done) {
  with_bus([this, title, body, done = std::move(done)](GDBusConnection* bus) mutable {
    if (!bus) return done(Failure{"notification service unavailable"});
    // The connection stays alive in bus_ for as long as this object.
    with_body_markup(bus, [this, bus, title, body, done = std::move(done)](bool markup) mutable {
      // Text from the service must show as text, not as markup (links, images) the server renders.
      g_autofree char* escaped = markup ? g_markup_escape_text(body.c_str(), -1) : g_strdup(body.c_str());
      GVariantBuilder hints;
      g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
      // The same string names the icon and the desktop entry, so app_icon_ has to suit both uses.
      g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_icon_.c_str()));
      // The 0 asks for a new notification instead of replacing an earlier one, the null stands for
      // an empty list of actions, and -1 leaves the display time to the server. g_variant_new also
      // consumes the hints builder, so it needs no clearing.
      GVariant* parameters = g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, app_icon_.c_str(),
                                           title.c_str(), escaped, nullptr, &hints, -1);
      call_method(bus, kService, kPath, kService, "Notify", parameters, "(u)",
                  [done = std::move(done)](GVariant* reply, GError* error) {
                    if (reply) return done(Status());
                    done(Failure{std::string("notification service unavailable: ") + error->message});
                  });
    });
  });
}

void Notifications::register_commands(CommandRouter& router,
                                      std::function<bool(const std::string&)> window_has_focus) {
  router.add("notification.is_permission_granted",
             [this](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
               check_service([reply](bool available) { reply->resolve(available); });
             });
  // One handler serves both names below: requesting permission runs the same availability test as
  // reading its state.
  auto permission_state = [this](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
    check_service([reply](bool available) { reply->resolve(available ? "granted" : "denied"); });
  };
  router.add("notification.request_permission", permission_state);
  router.add("notification.permission_state", permission_state);
  router.add("notification.notify", [this, window_has_focus = std::move(window_has_focus)](
                                        const CallerInfo& caller, const nlohmann::json& args,
                                        CommandReplyPtr reply) {
    // Accepts the fields either inside "options" or directly in the arguments.
    const nlohmann::json& options = args.is_object() && args.contains("options") ? args["options"] : args;
    // The title must be a string. A body that is missing or null counts as empty text, and any
    // other non-string body is rejected.
    if (!options.is_object() || !options.contains("title") || !options["title"].is_string() ||
        (options.contains("body") && !options["body"].is_null() && !options["body"].is_string())) {
      return reply->reject("notification.notify expects {title, body}");
    }
    // Comes after the argument check, so malformed arguments are rejected even from a focused
    // window. A focused caller gets the same success as after a shown notification. An empty
    // function skips the test.
    if (window_has_focus && window_has_focus(caller.window_label)) return reply->resolve(nullptr);
    std::string body =
        options.contains("body") && options["body"].is_string() ? options["body"].get<std::string>() : "";
    show(options["title"].get<std::string>(), body, [reply](Status status) {
      if (status) return reply->resolve(nullptr);
      reply->reject(status.error());
    });
  });
}

}  // namespace mavoli
