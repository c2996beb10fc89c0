// Three-part release versions ("MAJOR.MINOR.PATCH") as the update manifest and the host use them.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mavoli {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;

  auto operator<=>(const Version&) const = default;
};

// Accepts exactly three dot-separated decimal numbers without signs, spaces or leading zeros
// ("0.2.12", "10.0.0"). Anything else — "1.2", "1.2.3.4", "v1.2.3", "1.02.3", "1.2.3-rc.1" — is
// rejected, so a malformed release can never be mistaken for a newer one.
std::optional<Version> parse_version(std::string_view text);

std::string to_string(const Version& version);

// The version this program was built as: the project version, or the release number a build
// chose with -DMAVOLI_VERSION. Always a valid three-part version.
std::string_view build_version();

}  // namespace mavoli
