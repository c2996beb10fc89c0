#include "app_info.h"

#include <webkit2/webkit2.h>

#include <array>
#include <string>

#include "updater_platform.h"
#include "webkit_compat.h"

namespace mavoli {

void register_app_info_commands(CommandRouter& router, const Configuration& config) {
  const std::array<std::pair<const char*, std::string>, 3> answers{{
      {"app.version", config.version},
      {"app.name", config.product_name},
      {"app.identifier", config.identifier},
  }};
  for (const auto& [command, answer] : answers) {
    router.add(command, [answer](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
      reply->resolve(answer);
    });
  }
  // The web engine under this shell; the interface shows it in diagnostics next to our own version.
  router.add("app.shell_version", [](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
    reply->resolve(webkit_runtime_version());
  });
  // How this copy was installed ("deb", "appimage"), or null for a build tree or unpackaged copy.
  router.add("app.package_kind", [](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
    const std::string_view kind = package_kind_name(detect_package_kind(running_package_kind_probe()));
    reply->resolve(kind.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::string(kind)));
  });
}

}  // namespace mavoli
