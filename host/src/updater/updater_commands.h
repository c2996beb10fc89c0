// The updater's commands for the embedded interface: updater.check, updater.download_and_install,
// updater.download and updater.install.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "command_router.h"
#include "updater.h"

namespace mavoli {

// Name of the event carrying download progress to the window that asked for the download.
inline constexpr const char* kDownloadProgressEvent = "updater://download-progress";

struct UpdaterHooks {
  // Sends one event to the window labelled `window_label` only; called on the main thread.
  std::function<void(const std::string& window_label, const std::string& event,
                     const nlohmann::json& payload)>
      emit_to_window;
};

// Creates the updater and registers its commands. Fails (and registers nothing) when the settings
// are unusable, e.g. the configured public key cannot be read.
//   updater.check                {}  -> null | {version, currentVersion, body, date}
//   updater.download_and_install {}  -> null once installed; progress events to the caller
//   updater.download             {}  -> null once downloaded and verified; progress events
//   updater.install              {}  -> null once the downloaded package is installed
Status install_updater(CommandRouter& router, UpdaterSettings settings, UpdaterHooks hooks,
                       PackageInstaller installer);

}  // namespace mavoli
