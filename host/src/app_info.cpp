/*
 * Answers three commands with product identity strings, read from the configuration at
 * registration.
 */
#include "app_info.h"

#include <array>
#include <string>

namespace mavoli {

void register_app_info_commands(CommandRouter& router, const Configuration& config) {
  const std::array<std::pair<const char*, std::string>, 3> answers{{
      {"app.version", config.version},
      {"app.name", config.product_name},
      {"app.identifier", config.identifier},
  }};
  for (const auto& [command, answer] : answers) {
    // Each handler keeps its own copy, since the array ends with this function.
    router.add(command, [answer](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
      reply->resolve(answer);
    });
  }
}

}  // namespace mavoli
