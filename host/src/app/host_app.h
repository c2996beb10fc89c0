// The application object: owns the generated context, the facilities, the command router, the web
// engine and the windows, and runs start-up, the event loop and the exit clean-up.
//
// Life of a run:
//   register facilities (fixed order) -> set the set-up step -> run(context):
//     install each facility -> open the display -> create the configured windows -> set-up step
//     -> event loop -> (exit requested) clean-up in reverse facility order -> windows destroyed
//     -> web engine released and its processes waited for -> after-clean-up step (a restart).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_router.h"
#include "context.h"
#include "expected.h"
#include "facility.h"
#include "host_options.h"
#include "host_paths.h"
#include "scheme_routes.h"
#include "windows.h"

namespace mavoli {

class CommandBridge;
class WebEngine;

class HostApp {
 public:
  // Runs once after the configured windows exist and before the event loop starts. A failure ends
  // start-up ("running the application failed").
  using SetupStep = std::function<Status(HostApp&)>;

  HostApp(HostOptions options, HostPaths paths);
  ~HostApp();
  HostApp(const HostApp&) = delete;
  HostApp& operator=(const HostApp&) = delete;

  // --- building (before run) ---
  void register_facility(std::unique_ptr<Facility> facility);
  void set_setup_step(SetupStep step) { setup_step_ = std::move(step); }

  // Builds the application around `context` and runs the event loop. Gives the exit status, or the
  // failure that stopped start-up.
  Expected<int> run(std::shared_ptr<const GeneratedContext> context);

  // Registers and installs a facility at once; for facilities built by the set-up step.
  Status install_facility(std::unique_ptr<Facility> facility);

  template <class T>
  T* find_facility() const {
    for (const auto& facility : facilities_) {
      if (auto* typed = dynamic_cast<T*>(facility.get())) return typed;
    }
    return nullptr;
  }

  // --- used by facilities and commands (main thread) ---
  const HostOptions& options() const { return options_; }
  const HostPaths& paths() const { return paths_; }
  const GeneratedContext& context() const { return *context_; }
  const Configuration& config() const { return context_->config; }
  CommandRouter& router() { return router_; }
  WindowRegistry& windows() { return windows_; }

  // Answers app://localhost/<prefix>... itself; only during install (the web engine is built after).
  void add_scheme_route(std::string prefix, SchemeRouteHandler handler) {
    scheme_routes_.add(std::move(prefix), std::move(handler));
  }

  // Creates, registers and shows a window with its page bridge; the label must be valid and unused.
  Expected<HostWindow*> create_window(const WindowConfig& config);

  // Dispatches the "mavoli:event" CustomEvent in one window (by label) or, without a label, in every
  // window showing the embedded interface.
  void emit_event(const std::optional<std::string>& window_label, std::string_view event,
                  const nlohmann::json& payload);

  // Ends the run with `exit_code`: the exit clean-up runs (window state is written), the windows
  // close and the loop stops. `after_cleanup` runs once everything is closed, just before run()
  // returns. Later requests are ignored.
  void request_exit(int exit_code, std::function<void()> after_cleanup = {});
  bool exit_requested() const { return exit_requested_; }

  // Keeps `resource` (the tray icon, for example) alive until the application ends.
  void keep_alive(std::shared_ptr<void> resource) { kept_alive_.push_back(std::move(resource)); }

 private:
  Expected<StartUp> install_registered_facilities();
  void on_window_closing(const std::string& label);
  void on_window_destroyed(const std::string& label);
  void destroy_all_windows();
  // Lets the engine's page and network processes end, so everything they hold is written out before
  // this copy ends or starts its successor.
  void release_web_engine();
  static constexpr std::chrono::milliseconds kEngineShutdownLimit{3000};

  HostOptions options_;
  HostPaths paths_;
  std::shared_ptr<const GeneratedContext> context_;
  CommandRouter router_;
  std::vector<std::unique_ptr<Facility>> facilities_;
  size_t installed_facilities_ = 0;
  SetupStep setup_step_;
  SchemeRoutes scheme_routes_;
  std::unique_ptr<WebEngine> web_engine_;
  std::unique_ptr<CommandBridge> bridge_;
  WindowRegistry windows_;
  std::vector<std::shared_ptr<void>> kept_alive_;
  bool exit_requested_ = false;
  int exit_code_ = 0;
  std::function<void()> after_cleanup_;
  bool loop_running_ = false;
  std::vector<unsigned> signal_sources_;
};

}  // namespace mavoli
