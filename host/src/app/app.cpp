#include "app.h"

#include <glib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app_info.h"
#include "asset_table.h"
#include "bridge_facilities.h"
#include "configuration.h"
#include "context.h"
#include "deep_link.h"
#include "diagnostics.h"
#include "external_facilities.h"
#include "file_chooser.h"
#include "host_app.h"
#include "path_commands.h"
#include "http_scope.h"
#include "permissions.h"
#include "process_control.h"
#include "second_launch.h"
#include "single_instance.h"
#include "startup_marks.h"
#include "tray.h"
#include "updater.h"
#include "updater_install.h"
#include "window_control.h"
#include "window_state_facility.h"

namespace app_lib {
namespace {

using namespace mavoli;

constexpr int kFatalExitStatus = 101;
constexpr int kUsageExitStatus = 2;

int fatal(const std::string& message) {
  log_line("fatal: " + message);
  return kFatalExitStatus;
}

// The commands every run has: application facts, standard paths and window control. Registered
// first, so they exist before any other facility installs.
class CoreCommandsFacility final : public Facility {
 public:
  std::string_view name() const override { return "core_commands"; }
  Expected<StartUp> install(HostApp& app) override {
    register_app_info_commands(app.router(), app.config());
    register_path_commands(app.router(), app.paths());
    register_window_control_commands(app);
    return StartUp::kContinue;
  }
};

// Runs once the windows exist, before the event loop: the self-updater, then the tray menu, then
// the tray icon. Any failure stops start-up.
Status run_setup_step(HostApp& app) {
  if (Status updater = app.install_facility(make_updater_facility()); !updater) return updater;

  auto menu = build_tray_menu(app);
  if (!menu) return Failure{"tray menu: " + menu.error()};
  auto tray = create_tray_icon(app, menu.value().get(), app.context().default_window_icon.get());
  if (!tray) return Failure{"tray icon: " + tray.error()};
  app.keep_alive(std::shared_ptr<GtkMenu>(std::move(menu).value()));
  app.keep_alive(std::move(tray).value());
  return {};
}

}  // namespace

int run(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // The updater's elevated step: no display, no facilities, only the staged install.
  if (args.size() > 1 && args[1] == kInstallStepOption) {
    const std::string& key = shipped_configuration().updater_public_key;
    return run_install_step(args, key.empty() ? std::string_view(kDefaultUpdaterPublicKey) : std::string_view(key));
  }
  const char* env_service_url = g_getenv(kServiceUrlEnvironmentVariable);
  g_autofree char* cwd = g_get_current_dir();
  auto options = parse_host_options(
      args, env_service_url ? std::optional<std::string>(env_service_url) : std::nullopt, cwd);
  if (!options) {
    log_line(options.error());
    return kUsageExitStatus;
  }

  const Configuration& config = shipped_configuration();
  // Decides the WM class and GLib's view of the program before anything touches GTK.
  g_set_prgname("mavoli");
  g_set_application_name(config.product_name.c_str());

  auto scope = HttpScope::from_service_url(options->service_url);
  if (!scope) return fatal("running the application failed: HTTP bridge: " + scope.error());

  HostApp app(options.value(), resolve_host_paths(options.value(), config.identifier));
  // Single instance first: a later launch hands its arguments over and ends before anything else
  // is set up, so it never touches the running copy's files (the cookie store clears temp files
  // it takes for leftovers of a crash).
  app.register_facility(std::make_unique<SingleInstanceFacility>(handle_second_launch));
  app.register_facility(std::make_unique<CoreCommandsFacility>());
  auto chosen_files = std::make_shared<FileHandles>();
  auto http_bridge = make_http_bridge_facility(scope.value(), chosen_files);
  // The command check is the application's: the HTTP bridge only answers which window owns an id.
  const HttpBridgeFacility* http = http_bridge.get();
  app.router().set_policy(make_command_policy(scope->checker(), [http] { return http->handle_owners(); }));
  app.register_facility(std::move(http_bridge));
  app.register_facility(make_shell_open_facility());
  app.register_facility(std::make_unique<WindowStateFacility>());
  app.register_facility(make_notifications_facility());
  app.register_facility(std::make_unique<DeepLinkFacility>());
  app.register_facility(std::make_unique<ProcessControlFacility>());
  // Further bridge facilities; the downloads use the notifications registered above.
  app.register_facility(make_downloads_facility());
  app.register_facility(make_file_chooser_facility(chosen_files));
  app.register_facility(make_web_permissions_facility());
  app.register_facility(make_startup_marks_facility());
  app.set_setup_step(run_setup_step);

  ContextBuildOutcome context = build_generated_context_on_thread(
      config, [](std::string_view request_path) { return assets::serve(request_path); });
  switch (context.kind) {
    case ContextBuildOutcome::Kind::kThreadNotStarted:
      return fatal("unable to create thread with 8MiB stack");
    case ContextBuildOutcome::Kind::kBuildFailed:
      std::fprintf(stderr, "mavoli: the generated context panicked during creation: %s\n",
                   context.error.c_str());
      return kFatalExitStatus;
    case ContextBuildOutcome::Kind::kBuilt:
      break;
  }

  auto status = app.run(std::move(context.context));
  if (!status) return fatal("running the application failed: " + status.error());
  return status.value();
}

}  // namespace app_lib
