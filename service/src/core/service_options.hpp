#pragma once

#include <cstdint>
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
inline constexpr std::uint64_t kDefaultStorageLimitBytes = 10ULL * 1024 * 1024 * 1024;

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
  // The stand-in provider page and the outbox pages, which let anyone on this machine sign in as any account
  // (--dev-endpoints; also on with --seed demo).
  bool dev_endpoints = false;
  // How many bytes of stored files one organisation (or one person's own area) may hold.
  std::uint64_t storage_limit_bytes = kDefaultStorageLimitBytes;
  bool show_help = false;

  bool dev_endpoints_enabled() const { return dev_endpoints || seed == SeedMode::Demo; }
};

// Reads the command line (both "--name value" and "--name=value"); `environment` looks up a variable
// (std::getenv in the program, a table in tests).
Result<ServiceOptions> parse_service_options(
    const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const char*)>& environment);

std::string service_usage();

}  // namespace mavoli::service
