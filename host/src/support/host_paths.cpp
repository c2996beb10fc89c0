/*
 * Picks the three per-user folders as paths only, without creating them; with a data directory
 * set, the application identifier plays no part in the result.
 */
#include "host_paths.h"

#include <glib.h>

namespace mavoli {

HostPaths resolve_host_paths(const HostOptions& options, std::string_view app_identifier) {
  if (options.data_dir) {
    std::filesystem::path root(*options.data_dir);
    return {root / "config", root / "cache", root / "data"};
  }
  std::filesystem::path id(app_identifier);
  return {std::filesystem::path(g_get_user_config_dir()) / id,
          std::filesystem::path(g_get_user_cache_dir()) / id,
          std::filesystem::path(g_get_user_data_dir()) / id};
}

}  // namespace mavoli
