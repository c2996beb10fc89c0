// The self-updater as a host facility: built in the set-up step from the generated configuration
// and the command line, it registers the updater commands and sends progress to the asking window.
#include "configuration.h"
#include "external_facilities.h"
#include "host_app.h"
#include "updater_commands.h"

namespace mavoli {
namespace {

class UpdaterFacility final : public Facility {
 public:
  std::string_view name() const override { return "self-updater"; }

  Expected<StartUp> install(HostApp& app) override {
    const Configuration& config = app.config();
    const PackageKindProbe probe = running_package_kind_probe();

    UpdaterSettings settings;
    settings.manifest_url = update_manifest_url(app.options().service_url, config.updater_manifest_path);
    if (app.options().extra_ca) settings.extra_ca_file = *app.options().extra_ca;
    if (!config.updater_public_key.empty()) settings.public_key = config.updater_public_key;
    settings.running_version = config.version;
    settings.download_dir = app.paths().cache_dir / "updates";
    settings.package_kind = detect_package_kind(probe);

    UpdaterHooks hooks{
        [&app](const std::string& window_label, const std::string& event, const nlohmann::json& payload) {
          app.emit_event(window_label, event, payload);
        }};
    Status installed = install_updater(app.router(), std::move(settings), std::move(hooks),
                                       system_package_installer(probe.appimage_path));
    if (!installed) return Failure{installed.error()};
    return StartUp::kContinue;
  }
};

}  // namespace

std::unique_ptr<Facility> make_updater_facility() {
  return std::make_unique<UpdaterFacility>();
}

}  // namespace mavoli
