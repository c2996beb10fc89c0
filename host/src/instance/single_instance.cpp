/*
 * Keeps one running copy per session by claiming a well-known name on the session bus. The launch
 * that gets the name serves an Activate method; one that finds it taken sends its command line
 * there and stops. An incoming hand-over passes through two asynchronous steps: on_method_call
 * copies the arguments and asks the bus for the caller's user, then on_caller_user compares it
 * with ours, answers and runs the handler. Without a usable bus the program runs as the only copy.
 * release() undoes the claim and can be called repeatedly.
 */
#include "single_instance.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include "diagnostics.h"
#include "host_app.h"

namespace mavoli {
namespace {

// Flag and reply codes of the bus's RequestName method. With "do not queue", a taken name is
// answered with "exists" at once instead of placing us in line for it.
constexpr guint32 kRequestNameDoNotQueue = 4;
constexpr guint32 kRequestNamePrimaryOwner = 1;
constexpr guint32 kRequestNameExists = 3;
constexpr guint32 kRequestNameAlreadyOwner = 4;
constexpr int kHandOverTimeoutMs = 5000;

// The argument types must agree with the "(ass)" sent by hand_over_to_running_copy and the
// "(as&s)" read in on_method_call. GDBus checks incoming calls against this description before
// dispatching them.
std::string introspection_xml(const std::string& interface_name) {
  return "<node><interface name='" + interface_name +
         "'><method name='Activate'>"
         "<arg type='as' name='argv' direction='in'/>"
         "<arg type='s' name='cwd' direction='in'/>"
         "<arg type='i' name='status' direction='out'/>"
         "</method></interface></node>";
}

// Blocks until the bus answers or the default timeout (-1) passes. A floating `parameters` is
// consumed by the call.
GVariant* call_bus_daemon(GDBusConnection* connection, const char* method, GVariant* parameters,
                          const GVariantType* reply_type, GError** error) {
  return g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", method, parameters, reply_type,
                                     G_DBUS_CALL_FLAGS_NONE, -1, nullptr, error);
}

}  // namespace

std::string single_instance_bus_name(std::string_view app_identifier) {
  return std::string(app_identifier) + ".SingleInstance";
}

// Object paths allow only letters, digits and underscores between slashes, so "org.example.my-app"
// becomes "/org/example/my_app/SingleInstance".
std::string single_instance_object_path(std::string_view app_identifier) {
  std::string path = "/" + std::string(app_identifier) + "/SingleInstance";
  std::replace(path.begin(), path.end(), '.', '/');
  std::replace(path.begin(), path.end(), '-', '_');
  return path;
}

// State kept while the bus looks up the caller. The facility may be gone by the time the answer
// comes, hence a weak pointer that must be locked before use.
struct SingleInstanceFacility::Activation {
  std::weak_ptr<SingleInstanceFacility*> facility;
  GDBusMethodInvocation* invocation;  // answered exactly once, by on_caller_user
  std::vector<std::string> argv;
  std::string cwd;
};

SingleInstanceFacility::~SingleInstanceFacility() {
  release();
}

Expected<StartUp> SingleInstanceFacility::install(HostApp& app) {
  if (!app.options().single_instance_enabled()) return StartUp::kContinue;
  app_ = &app;
  bus_name_ = single_instance_bus_name(app.config().identifier);
  object_path_ = single_instance_object_path(app.config().identifier);

  g_autoptr(GError) error = nullptr;
  connection_ = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  // A missing bus does not stop the launch; the later steps are skipped and nothing needs
  // releasing.
  if (!connection_) {
    log_line(std::string("no session bus (") + error->message + "); running as the only copy");
    return StartUp::kContinue;
  }

  // The object is in place before the name is claimed, so a launch right after the claim is served.
  g_autoptr(GDBusNodeInfo) node = g_dbus_node_info_new_for_xml(introspection_xml(bus_name_).c_str(), &error);
  if (!node) return Failure{error->message};
  static const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  // `this` is registered as a raw pointer, so the object has to be unregistered before the
  // facility is destroyed; release(), called from the destructor, does that.
  registration_ = g_dbus_connection_register_object(connection_.get(), object_path_.c_str(),
                                                    node->interfaces[0], &vtable, this, nullptr, &error);
  if (registration_ == 0) return Failure{error->message};

  g_autoptr(GVariant) reply = call_bus_daemon(
      connection_.get(), "RequestName", g_variant_new("(su)", bus_name_.c_str(), kRequestNameDoNotQueue),
      G_VARIANT_TYPE("(u)"), &error);
  if (!reply) {
    log_line(std::string("cannot claim the single-instance name (") + error->message +
             "); running as the only copy");
    release();
    return StartUp::kContinue;
  }
  guint32 outcome = 0;
  g_variant_get(reply, "(u)", &outcome);
  // "Already owner" means this same connection holds the name, which is as good as a fresh claim.
  if (outcome == kRequestNamePrimaryOwner || outcome == kRequestNameAlreadyOwner) {
    owns_name_ = true;
    return StartUp::kContinue;
  }
  // Another copy has the name. This launch stops whether or not the hand-over succeeds, since a
  // failure there is only logged.
  if (outcome == kRequestNameExists) {
    hand_over_to_running_copy(app);
    release();
    return StartUp::kStop;
  }
  log_line("unexpected answer claiming the single-instance name; running as the only copy");
  release();
  return StartUp::kContinue;
}

// Sends the complete command line, program path included, along with the working directory. The
// bus name also serves as the interface name, matching introspection_xml.
void SingleInstanceFacility::hand_over_to_running_copy(const HostApp& app) {
  g_autoptr(GVariantBuilder) argv = g_variant_builder_new(G_VARIANT_TYPE("as"));
  for (const std::string& arg : app.options().argv) g_variant_builder_add(argv, "s", arg.c_str());
  g_autofree char* cwd = g_get_current_dir();
  g_autoptr(GError) error = nullptr;
  // Waits at most five seconds, so a hung copy cannot block this launch for good. NO_AUTO_START
  // keeps the bus from starting a service for the name.
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      connection_.get(), bus_name_.c_str(), object_path_.c_str(), bus_name_.c_str(), "Activate",
      g_variant_new("(ass)", argv, cwd), G_VARIANT_TYPE("(i)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kHandOverTimeoutMs, nullptr, &error);
  if (!reply) log_line(std::string("could not reach the running copy: ") + error->message);
}

void SingleInstanceFacility::on_method_call(GDBusConnection* connection, const char* sender, const char*,
                                            const char*, const char* method_name, GVariant* parameters,
                                            GDBusMethodInvocation* invocation, gpointer data) {
  if (g_strcmp0(method_name, "Activate") != 0) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "unknown method");
    return;
  }
  auto activation = std::make_unique<Activation>();
  activation->facility = static_cast<SingleInstanceFacility*>(data)->self_;
  // The handler owns the invocation, and answering it gives up that ownership, so each path must
  // answer once and not touch it afterwards.
  activation->invocation = invocation;
  g_autoptr(GVariantIter) args = nullptr;
  const char* cwd = nullptr;
  // "&s" borrows strings from `parameters`, which does not outlast this call, so they are copied
  // into the activation.
  g_variant_get(parameters, "(as&s)", &args, &cwd);
  const char* arg = nullptr;
  while (g_variant_iter_next(args, "&s", &arg)) activation->argv.emplace_back(arg);
  activation->cwd = cwd;

  // The session bus normally admits only this user, but the bus policy is not ours to rely on:
  // ask the bus who the caller is before acting on its command line.
  g_dbus_connection_call(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixUser", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_caller_user, activation.release());
}

void SingleInstanceFacility::on_caller_user(GObject* connection, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Activation> activation(static_cast<Activation*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(connection), result, &error);
  guint32 uid = 0;
  if (reply) g_variant_get(reply, "(u)", &uid);
  // A failed lookup is refused like a foreign user: without an answer from the bus the caller's
  // identity is unknown.
  if (!reply || uid != getuid()) {
    log_line("refused a launch hand-over from another user's process");
    g_dbus_method_invocation_return_error(activation->invocation, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED,
                                          "not the same user");
    return;
  }
  // Answered before the handler runs, so the other launch can end without waiting for our windows,
  // and is answered even when the facility is gone.
  g_dbus_method_invocation_return_value(activation->invocation, g_variant_new("(i)", 0));
  std::shared_ptr<SingleInstanceFacility*> alive = activation->facility.lock();
  if (!alive) return;
  SingleInstanceFacility* facility = *alive;
  // A launch that arrives once exit has been requested is acknowledged but not acted on.
  if (facility->app_ && !facility->app_->exit_requested() && facility->handler_) {
    facility->handler_(*facility->app_, activation->argv, activation->cwd);
  }
}

// GLib shares the session connection within the process, so dropping our reference need not close
// it; the name and the object are therefore given up explicitly. The reset at the end makes a
// second call return at once, as when the destructor follows before_exit.
void SingleInstanceFacility::release() {
  if (!connection_) return;
  if (owns_name_) {
    g_autoptr(GVariant) released =
        call_bus_daemon(connection_.get(), "ReleaseName", g_variant_new("(s)", bus_name_.c_str()),
                        G_VARIANT_TYPE("(u)"), nullptr);
    owns_name_ = false;
  }
  if (registration_ != 0) {
    g_dbus_connection_unregister_object(connection_.get(), registration_);
    registration_ = 0;
  }
  // Pushes out messages still queued, such as a reply to a hand-over, before the reference is
  // dropped.
  g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
  connection_.reset();
}

void SingleInstanceFacility::before_exit(HostApp&) {
  // A restart starts the new copy after this; it must find the name free, not hand over to us.
  release();
}

}  // namespace mavoli
