#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "result.hpp"

namespace mavoli::service {

enum class SeedMode { None, Empty, Demo };

inline constexpr const char* kDefaultDemoPassword = "Mavoli-Demo-1";
inline constexpr const char* kDemoPasswordVariable = "MAVOLI_DEMO_PASSWORD";

struct ServiceOptions {
  std::filesystem::path data_dir;
  std::string address = "127.0.0.1";
  int port = 8443;  // 0: any free port
  SeedMode seed = SeedMode::None;
  bool reset = false;
  std::optional<std::filesystem::path> web_root;
  std::optional<std::filesystem::path> releases_dir;  // unset: data_dir / "releases"
  std::string demo_password = kDefaultDemoPassword;
  bool fast_password_hashing = false;
  bool show_help = false;
};

// Reads the command line (both "--name value" and "--name=value"); `environment` looks up a variable
// (std::getenv in the program, a table in tests).
Result<ServiceOptions> parse_service_options(
    const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const char*)>& environment);

std::string service_usage();

}  // namespace mavoli::service
