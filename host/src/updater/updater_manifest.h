// The release manifest the service publishes, and the choice of the package for this platform.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"
#include "version.h"

namespace mavoli {

struct ReleaseManifest {
  Version version;
  std::string version_text;
  std::string notes;                    // "" when the manifest has none
  std::optional<std::string> pub_date;  // RFC 3339 text as published, validated
  nlohmann::json platforms;             // object of platform key -> {url, signature}, or null
  nlohmann::json single_platform;       // {url, signature} at the top level, used when platforms is null
};

// One downloadable release for the running platform.
struct Release {
  std::string version;
  std::string notes;
  std::optional<std::string> date;
  std::string url;
  std::string signature;  // minisign signature text, or base64 of it
  std::string platform_key;
};

// Rejects malformed JSON, a missing or malformed version, a pub_date that is not RFC 3339 and
// fields of the wrong type. select_update refuses a package address that is not https.
Expected<ReleaseManifest> parse_update_manifest(std::string_view json_text);

// No value when the manifest's version is not strictly newer than `running`. Otherwise the package
// for the first of `platform_keys` the manifest lists; an error names the keys looked for when
// none is there, or the field that is missing.
Expected<std::optional<Release>> select_update(const ReleaseManifest& manifest, const Version& running,
                                               const std::vector<std::string>& platform_keys);

// The file name a package address ends in ("https://x/pkg/mavoli_1.2.3_amd64.deb?a=b" ->
// "mavoli_1.2.3_amd64.deb").
std::string package_file_name(std::string_view url);

// The trusted comment a release's signature must carry: "Mavoli <version> <file name>", as the
// release script signs it. The signature then vouches for this version and this file, so an older
// validly signed package served under a newer manifest is refused.
std::string release_trusted_comment(std::string_view version, std::string_view url);

// Strict RFC 3339 date-time: "2024-05-01T10:20:30Z", with optional fraction and a numeric offset
// instead of Z; the calendar date and the clock fields must exist.
bool is_rfc3339_timestamp(std::string_view text);

}  // namespace mavoli
