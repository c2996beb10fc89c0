// The self-updater: asks the service for the release manifest, downloads the package published
// for this platform, verifies its minisign signature against the configured key and only then
// hands it to the installer for the running package kind.
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "expected.h"
#include "glib_handles.h"
#include "minisign.h"
#include "updater_http.h"
#include "updater_install.h"
#include "updater_manifest.h"
#include "updater_platform.h"
#include "version.h"

namespace mavoli {

// Base64 of the development key's .pub file. Release builds set their own key in the settings;
// the matching secret key is never kept in the repository.
inline constexpr std::string_view kDefaultUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOTc0ODhCQjM4MzdFMkE4NQpSV1NGS242RHM0dElsMXlCbzI0"
    "KzIrbW1kVVNvWENTQmNQb1I3b1FycTRickt3WTQ4N2xiTDlucQo=";

inline constexpr std::string_view kUpdateManifestPath = "/api/desktop-updates/latest.json";

struct UpdaterSettings {
  std::string manifest_url;
  std::optional<std::filesystem::path> extra_ca_file;  // trusted besides the system's CAs
  std::string public_key{kDefaultUpdaterPublicKey};    // any form parse_minisign_public_key accepts
  std::string running_version{build_version()};
  std::filesystem::path download_dir;  // packages are streamed into files here
  PackageKind package_kind = PackageKind::kNone;
  std::string os_arch = running_os_arch();
};

// "https://host:8443/" -> "https://host:8443/api/desktop-updates/latest.json".
std::string update_manifest_url(std::string_view service_url,
                                std::string_view manifest_path = kUpdateManifestPath);

struct UpdateProgress {
  std::function<void(std::uint64_t content_length)> started;  // 0 when unknown
  std::function<void(std::uint64_t chunk_length)> chunk;
  std::function<void()> finished;  // the whole package arrived and its signature verified
};

using StatusCallback = std::function<void(Status)>;
using CheckCallback = std::function<void(Expected<std::optional<Release>>)>;

class Updater : public std::enable_shared_from_this<Updater> {
 public:
  // Fails when the configured public key cannot be read, so a broken key stops start-up instead of
  // surfacing at the first update.
  static Expected<std::shared_ptr<Updater>> create(UpdaterSettings settings, PackageInstaller installer);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Fetches the manifest; gives the release when it is newer than the running version and keeps
  // it for download(). No value (and nothing kept) when up to date or nothing is published.
  void check(CheckCallback done);

  // Downloads and verifies the kept release and keeps the verified file for install().
  void download(UpdateProgress progress, StatusCallback done);

  // Verifies the kept downloaded file again (it sat on disk) and installs it.
  void install(StatusCallback done);

  // Download, verify, install: the file is installed only when its signature verified.
  void download_and_install(UpdateProgress progress, StatusCallback done);

  const std::string& running_version() const { return settings_.running_version; }

 private:
  struct Private {};

 public:
  Updater(Private, UpdateHttpClient client, UpdaterSettings settings, Version running, MinisignPublicKey key,
          PackageInstaller installer);

 private:
  using VerifiedCallback = std::function<void(Expected<std::filesystem::path>)>;

  Status begin_work();
  void download_verified(UpdateProgress progress, VerifiedCallback done);
  // Checks the signature of `file` as the package of `release`: a prehashed minisign signature by
  // the configured key whose trusted comment names the release's version and file.
  void verify_file(const std::filesystem::path& file, const Release& release, VerifiedCallback done);
  // Hands a verified file to the installer, then removes it and ends the busy period.
  void install_file(const std::filesystem::path& file, const Release& release, StatusCallback done);
  void discard_downloads();

  UpdateHttpClient client_;
  GObjectPtr<GCancellable> cancellable_;
  UpdaterSettings settings_;
  Version running_;
  MinisignPublicKey key_;
  PackageInstaller installer_;
  std::optional<Release> pending_release_;
  std::optional<std::filesystem::path> downloaded_package_;
  std::optional<Release> downloaded_release_;  // what downloaded_package_ was fetched as
  bool busy_ = false;
};

}  // namespace mavoli
