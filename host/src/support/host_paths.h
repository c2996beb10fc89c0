// The per-user folders the host owns.
//
// Without --data-dir: config = $XDG_CONFIG_HOME/<identifier> (the window state), cache =
// $XDG_CACHE_HOME/<identifier> (the cookie store, web-engine caches), data = $XDG_DATA_HOME/<identifier>
// (the web view's local storage). With --data-dir DIR they are DIR/config, DIR/cache and DIR/data,
// so a test run never touches the real user's files.
#pragma once

#include <filesystem>
#include <string_view>

#include "host_options.h"

namespace mavoli {

struct HostPaths {
  std::filesystem::path config_dir;
  std::filesystem::path cache_dir;
  std::filesystem::path data_dir;
};

HostPaths resolve_host_paths(const HostOptions& options, std::string_view app_identifier);

}  // namespace mavoli
