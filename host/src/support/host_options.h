// The host's command line.
//
//   --automation        WebDriver may drive the host (tests only); single instance is skipped
//   --single-instance   keep single instance even with --automation
//   --data-dir DIR      every per-user folder under DIR (DIR/config, DIR/cache, DIR/data)
//   --service-url URL   the platform service (default https://localhost:8443, or MAVOLI_SERVICE_URL)
//   --extra-ca FILE     a CA trusted in addition to the system's, for the HTTP bridge and updater
// Options with a value also take the "--name=value" form. Every other argument is a launch argument
// (for example a mavoli:// link handed over by the desktop).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"

namespace mavoli {

inline constexpr std::string_view kDefaultServiceUrl = "https://localhost:8443";
inline constexpr const char* kServiceUrlEnvironmentVariable = "MAVOLI_SERVICE_URL";

struct HostOptions {
  bool automation = false;
  bool single_instance = false;
  std::optional<std::string> data_dir;  // absolute
  std::string service_url{kDefaultServiceUrl};
  std::optional<std::string> extra_ca;   // absolute: TLS file databases refuse relative paths
  std::string program_path;              // argv[0] as given
  std::vector<std::string> launch_args;  // everything that is not a host option, in order
  std::vector<std::string> argv;         // the complete command line, program path first

  // Single instance runs unless this is an automation run that did not ask for it.
  bool single_instance_enabled() const { return !automation || single_instance; }
  // Program path followed by the launch arguments: what the deep-link and second-launch rules see.
  std::vector<std::string> launch_argv() const;
};

// `env_service_url` is the MAVOLI_SERVICE_URL value, if set; `cwd` anchors relative paths.
Expected<HostOptions> parse_host_options(const std::vector<std::string>& argv,
                                         const std::optional<std::string>& env_service_url,
                                         const std::string& cwd);

}  // namespace mavoli
