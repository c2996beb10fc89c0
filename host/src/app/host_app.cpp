/*
 * Carries the application from start-up through the GTK main loop to exit. run() installs the
 * registered facilities, then builds the web engine, the bridge and the windows in that order,
 * since each window needs both. Signals, the closing of the last window and a facility that stops
 * start-up all lead to request_exit(). Destroying windows calls back into this object, and
 * exit_requested_ keeps those callbacks from starting a second exit. installed_facilities_ decides
 * which facilities hear about windows and exit.
 */
#include "host_app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "automation.h"
#include "diagnostics.h"
#include "engine_processes.h"
#include "events.h"
#include "ipc.h"
#include "permissions.h"
#include "web_context.h"
#include "webkit_compat.h"

namespace mavoli {
namespace {

// Carries the label instead of a window pointer, so a handler that runs after the window was
// removed finds nothing rather than a dangling pointer. Each connected signal owns its own link,
// freed by destroy() along with the closure.
struct WindowSignalLink {
  HostApp* app;
  std::string label;

  static void destroy(gpointer data, GClosure*) {
    std::unique_ptr<WindowSignalLink>(static_cast<WindowSignalLink*>(data));
  }
};

// GLib calls this from the main loop, not from the signal handler, so logging and destroying
// windows are allowed here. The source stays installed: a second signal comes here again and
// request_exit() ignores it, and the destructor can still remove the source by its id.
gboolean on_exit_signal(gpointer data) {
  log_line("termination signal received; saving state and exiting");
  static_cast<HostApp*>(data)->request_exit(0);
  return G_SOURCE_CONTINUE;
}

}  // namespace

HostApp::HostApp(HostOptions options, HostPaths paths)
    : options_(std::move(options)), paths_(std::move(paths)) {}

HostApp::~HostApp() {
  // Windows hold pointers into the bridge and the web engine, so they go first. Closing them here
  // is teardown, not an exit request: no clean-up runs for a run that never finished starting.
  exit_requested_ = true;
  destroy_all_windows();
  // The sources hold a raw pointer to this object, so they must not outlive it.
  for (unsigned source : signal_sources_) g_source_remove(source);
  kept_alive_.clear();
}

void HostApp::register_facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
}

// installed_facilities_ is both the place to resume from and the number of facilities that get
// later callbacks. A facility whose install fails is not counted.
Expected<StartUp> HostApp::install_registered_facilities() {
  while (installed_facilities_ < facilities_.size()) {
    Facility& facility = *facilities_[installed_facilities_];
    auto installed = facility.install(*this);
    if (!installed) return Failure{std::string(facility.name()) + ": " + installed.error()};
    // Counted before the stop check, so a facility that stops start-up still gets before_exit().
    // If the first of several returns kStop, the count is 1 and only that one is cleaned up.
    ++installed_facilities_;
    if (installed.value() == StartUp::kStop) return StartUp::kStop;
  }
  return StartUp::kContinue;
}

// The shared loop continues where it left off, so it installs just the new facility once the
// registered ones are done. A facility added from the set-up step gets no window_created() for
// windows that already exist.
Status HostApp::install_facility(std::unique_ptr<Facility> facility) {
  facilities_.push_back(std::move(facility));
  auto installed = install_registered_facilities();
  if (!installed) return Failure{installed.error()};
  if (installed.value() == StartUp::kStop) {
    return Failure{std::string(facilities_.back()->name()) + " cannot stop the program once windows exist"};
  }
  return {};
}

Expected<int> HostApp::run(std::shared_ptr<const GeneratedContext> context) {
  context_ = std::move(context);
  register_event_commands(router_, [this](const std::optional<std::string>& window_label, std::string_view event,
                                          const nlohmann::json& payload) { emit_event(window_label, event, payload); });

  auto started = install_registered_facilities();
  if (!started) return Failure{started.error()};
  if (started.value() == StartUp::kStop) {
    // There is no loop to quit and no window from create_window() yet, so the exit callback is run
    // here instead of at the end of run().
    request_exit(0);
    if (after_cleanup_) after_cleanup_();
    return exit_code_;
  }

  // Opened only after the facilities are installed, so a launch that one of them stops needs no
  // display.
  if (!gtk_init_check(nullptr, nullptr)) return Failure{"cannot open the display"};
  if (!webkit_runtime_is_supported()) {
    return Failure{"WebKitGTK " + webkit_runtime_version() + " is older than " + std::to_string(kWebKitOldestMajor) +
                   "." + std::to_string(kWebKitOldestMinor) + ", the oldest this program works with"};
  }
  if (context_->default_window_icon) gtk_window_set_default_icon(context_->default_window_icon.get());
  // The scheme routes are handed over here, so they have to be in place by the time install() has
  // run for the registered facilities.
  web_engine_ = WebEngine::create(paths_, context_->assets, std::move(scheme_routes_));
  if (options_.automation) enable_automation(web_engine_->context(), config().version, windows_);
  bridge_ = std::make_unique<CommandBridge>(router_, options_.service_url);

  for (const WindowConfig& window : config().windows) {
    auto created = create_window(window);
    if (!created) return Failure{"window " + window.label + ": " + created.error()};
  }
  if (setup_step_) {
    if (Status setup = setup_step_(*this); !setup) return Failure{"set-up failed: " + setup.error()};
  }

  // A desktop session ending, or Ctrl+C in a terminal, ends the program like Quit does.
  for (int signal_number : {SIGINT, SIGTERM}) {
    signal_sources_.push_back(g_unix_signal_add(signal_number, on_exit_signal, this));
  }

  // An exit requested during window creation or set-up had no loop to quit; entering gtk_main()
  // now would leave the program running with nothing to end it.
  if (!exit_requested_) {
    loop_running_ = true;
    gtk_main();
    loop_running_ = false;
  }
  destroy_all_windows();
  release_web_engine();
  if (after_cleanup_) after_cleanup_();
  return exit_code_;
}

// The process ids are collected before the engine is released, and the wait comes after. Running
// into the limit is only logged and does not change the exit status.
void HostApp::release_web_engine() {
  std::vector<pid_t> helpers = engine_helper_ids();
  web_engine_.reset();
  if (!wait_for_processes_to_end(helpers, kEngineShutdownLimit)) {
    log_line("the web engine's processes were still running at exit");
  }
}

// The order matters: the bridge is attached, the signals connected and the facilities told before
// the page loads, so page code cannot run ahead of them. The returned pointer is valid until the
// window is destroyed.
Expected<HostWindow*> HostApp::create_window(const WindowConfig& config) {
  if (!web_engine_ || !bridge_) return Failure{"windows cannot be created before the application is built"};
  if (exit_requested_) return Failure{"the application is exiting"};
  if (!is_valid_window_label(config.label)) return Failure{"invalid window label \"" + config.label + "\""};
  if (windows_.find(config.label))
    return Failure{"a window labelled \"" + config.label + "\" already exists"};

  // Only the window a WebDriver session is handed may be marked as controlled by automation.
  bool automated = options_.automation && config.label == "main";
  HostWindow& window = windows_.add(build_host_window(config, web_engine_->context(), automated));
  bridge_->attach(window);
  if (automated) close_window_on_view_close(window.view, window.window);

  g_signal_connect_data(window.window, "delete-event",
                        G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                          auto* link = static_cast<WindowSignalLink*>(data);
                          link->app->on_window_closing(link->label);
                          // FALSE lets GTK go on to destroy the window, which then triggers the
                          // "destroy" handler below. gtk_widget_destroy() does not emit
                          // "delete-event", so windows closed by request_exit() are covered by
                          // before_exit() instead.
                          return FALSE;
                        }),
                        std::make_unique<WindowSignalLink>(WindowSignalLink{this, config.label}).release(),
                        WindowSignalLink::destroy, GConnectFlags{});
  g_signal_connect_data(window.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                          auto* link = static_cast<WindowSignalLink*>(data);
                          link->app->on_window_destroyed(link->label);
                        }),
                        std::make_unique<WindowSignalLink>(WindowSignalLink{this, config.label}).release(),
                        WindowSignalLink::destroy, GConnectFlags{});

  for (size_t i = 0; i < installed_facilities_; ++i) facilities_[i]->window_created(*this, window);

  webkit_web_view_load_uri(window.view, config.url.c_str());
  if (config.visible) {
    gtk_widget_show(GTK_WIDGET(window.window));
    if (config.focused) gtk_window_present(window.window);
  }
  return &window;
}

// Without a label the event goes to every window. The URI is null until a view has something to
// load, and such a window is skipped without an error.
void HostApp::emit_event(const std::optional<std::string>& window_label, std::string_view event,
                         const nlohmann::json& payload) {
  std::string script = event_dispatch_script(event, payload);
  for (HostWindow* window : windows_.all()) {
    if (window_label && window->label != *window_label) continue;
    // Events are for the embedded interface only, never for whatever else a frame might show.
    const char* uri = webkit_web_view_get_uri(window->view);
    if (!uri || !is_interface_page(uri)) continue;
    run_event_script(window->view, script);
  }
}

// The first request wins; the status and callback of later ones are dropped. The flag is set
// before any clean-up because destroying the last window would otherwise request an exit again.
void HostApp::request_exit(int exit_code, std::function<void()> after_cleanup) {
  if (exit_requested_) return;
  exit_requested_ = true;
  exit_code_ = exit_code;
  after_cleanup_ = std::move(after_cleanup);
  // The test reads i before decrementing it, so three facilities are visited as 2, 1, 0, and with
  // none the unsigned index is never used.
  for (size_t i = installed_facilities_; i-- > 0;) facilities_[i]->before_exit(*this);
  destroy_all_windows();
  if (loop_running_) gtk_main_quit();
}

void HostApp::on_window_closing(const std::string& label) {
  HostWindow* closing = windows_.find(label);
  if (!closing) return;
  for (size_t i = 0; i < installed_facilities_; ++i) facilities_[i]->window_closing(*this, *closing);
}

// The removed window is held until this function returns, so it outlives the exit clean-up started
// here. Closing the last window ends the program with status 0.
void HostApp::on_window_destroyed(const std::string& label) {
  std::unique_ptr<HostWindow> removed = windows_.remove(label);
  if (!exit_requested_ && windows_.empty()) request_exit(0);
}

// Each destroy re-enters on_window_destroyed(), which removes the entry from windows_, so the loop
// depends on all() returning a list that removal does not disturb.
void HostApp::destroy_all_windows() {
  for (HostWindow* window : windows_.all()) gtk_widget_destroy(GTK_WIDGET(window->window));
}

}  // namespace mavoli
