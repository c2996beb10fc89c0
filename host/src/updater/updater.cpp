/*
 * Drives a self-update from manifest check to installed package as a chain of asynchronous steps.
 * check() must first set pending_release_; download() then leaves a verified file for install(),
 * while download_and_install() goes straight through and keeps none. busy_ admits one download or
 * install at a time and is cleared by the last callback of the path that set it. Callbacks hold
 * the Updater weakly, so one that finds it gone still deletes the package it was given and calls
 * done.
 */
#include "updater.h"

#include <glib/gstdio.h>

#include <system_error>
#include <utility>

#include "updater_worker.h"

namespace mavoli {
namespace {

// Shared by the naming of new downloads and the clean-up in discard_downloads(), which recognises
// its own files by this prefix alone.
constexpr std::string_view kDownloadPrefix = "mavoli-update-";

std::string package_file_suffix(PackageKind kind) {
  switch (kind) {
    case PackageKind::kDeb:
      return ".deb";  // apt-get only takes a local file whose name ends in .deb
    case PackageKind::kAppImage:
      return ".AppImage";
    // Yields an empty suffix. Only download() can get here with this kind, since
    // download_and_install() refuses it up front.
    case PackageKind::kNone:
      break;
  }
  return "";
}

// The result of the unlink is ignored, so a file that is already gone does no harm.
void remove_file(const std::filesystem::path& file) {
  if (!file.empty()) g_unlink(file.c_str());
}

Status check_release_signature(const MinisignSignature& signature, const Release& release) {
  // A legacy signature covers the raw bytes and is only kept by minisign for old files; releases are
  // signed prehashed, so anything else was not made by the release script.
  if (signature.algorithm != MinisignAlgorithm::kPrehashed) {
    return Failure{"legacy signatures are not accepted"};
  }
  // Rebuilt from the manifest's version and address rather than taken from the signature. If a
  // manifest announces 2.0.0 but carries the package and signature of 1.0.0, the signature itself
  // holds, yet the comment differs and the release is refused.
  const std::string expected = release_trusted_comment(release.version, release.url);
  if (signature.trusted_comment != expected) {
    return Failure{"the signed trusted comment \"" + signature.trusted_comment + "\" does not name this release (\"" +
                   expected + "\")"};
  }
  return {};
}

}  // namespace

std::string update_manifest_url(std::string_view service_url, std::string_view manifest_path) {
  while (service_url.ends_with('/')) service_url.remove_suffix(1);
  return std::string(service_url) + std::string(manifest_path);
}

// Everything that can fail is tested before the object exists, so an Updater always has a parsed
// key, a parsed version and a callable installer.
Expected<std::shared_ptr<Updater>> Updater::create(UpdaterSettings settings, PackageInstaller installer) {
  if (!installer) return Failure{"updater: no installer"};
  auto key = parse_minisign_public_key(settings.public_key);
  if (!key) return Failure{"updater: configured public key: " + key.error()};
  const auto running = parse_version(settings.running_version);
  if (!running) return Failure{"updater: malformed running version \"" + settings.running_version + "\""};
  if (settings.download_dir.empty()) return Failure{"updater: no download folder"};
  auto client = UpdateHttpClient::create(settings.extra_ca_file, "Mavoli/" + settings.running_version);
  if (!client) return Failure{"updater: " + client.error()};
  // make_shared needs a public constructor, and the private tag type keeps outside code from
  // naming it. Shared ownership is required because the methods call weak_from_this().
  return std::make_shared<Updater>(Private{}, std::move(client).value(), std::move(settings), *running,
                                   key.value(), std::move(installer));
}

Updater::Updater(Private, UpdateHttpClient client, UpdaterSettings settings, Version running,
                 MinisignPublicKey key, PackageInstaller installer)
    : client_(std::move(client)),
      cancellable_(adopt(g_cancellable_new())),
      settings_(std::move(settings)),
      running_(running),
      key_(key),
      installer_(std::move(installer)) {}

Updater::~Updater() {
  // Operations still running hold only a weak reference; cancelling makes them fail (removing
  // their partial file) instead of finishing into a destroyed updater.
  g_cancellable_cancel(cancellable_.get());
  // A package that was downloaded but not installed does not outlive the updater, so it has to be
  // fetched again after a restart.
  if (downloaded_package_) remove_file(*downloaded_package_);
}

// Does not take the busy flag, so a check may run beside a download. When the fetch, the parsing
// or the selection fails, an earlier pending release stays as it was.
void Updater::check(CheckCallback done) {
  std::weak_ptr<Updater> weak = weak_from_this();
  fetch_update_manifest(client_, settings_.manifest_url, cancellable_.get(),
                        [weak, done = std::move(done)](Expected<std::optional<std::string>> body) {
                          auto self = weak.lock();
                          if (!self) return done(Failure{"update check cancelled"});
                          if (!body) return done(Failure{body.error()});
                          if (!body.value()) {
                            self->pending_release_.reset();
                            return done(std::optional<Release>());
                          }
                          auto manifest = parse_update_manifest(**body);
                          if (!manifest) return done(Failure{manifest.error()});
                          auto release = select_update(
                              manifest.value(), self->running_,
                              manifest_platform_keys(self->settings_.os_arch, self->settings_.package_kind));
                          if (!release) return done(Failure{release.error()});
                          // Copied before the move below empties it. When the manifest holds
                          // nothing newer the value is empty, which also clears the earlier
                          // pending release.
                          self->pending_release_ = release.value();
                          done(std::move(release).value());
                        });
}

// After success the caller owes a reset of busy_ on each way out; a missed one would refuse all
// later downloads and installs. Callers therefore test their other preconditions first.
Status Updater::begin_work() {
  if (busy_) return Failure{"an update is already being downloaded or installed"};
  busy_ = true;
  return {};
}

// Forgets the kept package and deletes its file through the prefix match below. Runs only under
// the busy flag, so no other download is writing a matching file.
void Updater::discard_downloads() {
  downloaded_package_.reset();
  downloaded_release_.reset();
  // Leftovers of an earlier run that ended mid-download (only the updater writes this folder).
  std::error_code error;
  // With the error_code overload a folder that does not exist yet gives an empty range instead of
  // an exception; the download creates it later.
  for (const auto& entry : std::filesystem::directory_iterator(settings_.download_dir, error)) {
    if (entry.path().filename().string().starts_with(kDownloadPrefix)) remove_file(entry.path());
  }
}

// On failure the file is already deleted when done runs, so callers remove it only when they
// receive a path. On success the file passes to the callback.
void Updater::verify_file(const std::filesystem::path& file, const Release& release, VerifiedCallback done) {
  run_in_worker_thread_with_result<Status>(
      [key = key_, release, file] {
        auto parsed = parse_minisign_signature(release.signature);
        if (!parsed) return Status(Failure{parsed.error()});
        // The file first: a trusted comment is only worth reading once its signature holds.
        if (Status verified = verify_minisign_file(key, parsed.value(), file); !verified) return verified;
        return check_release_signature(parsed.value(), release);
      },
      [file, done = std::move(done)](Status verified) {
        if (!verified) {
          remove_file(file);
          return done(Failure{"the update package failed verification: " + verified.error()});
        }
        done(file);
      });
}

// Expects the busy flag to be set and leaves clearing it to the caller's callback.
void Updater::download_verified(UpdateProgress progress, VerifiedCallback done) {
  if (!pending_release_) return done(Failure{"no update to download: check for updates first"});
  discard_downloads();
  // A copy, because a check() finishing during the download may replace or clear pending_release_,
  // while address, signature and version must stay those of one release.
  const Release release = *pending_release_;
  std::weak_ptr<Updater> weak = weak_from_this();
  DownloadObserver observer{std::move(progress.started), std::move(progress.chunk)};
  download_to_new_file(client_, release.url, settings_.download_dir, std::string(kDownloadPrefix),
                       package_file_suffix(settings_.package_kind), cancellable_.get(), std::move(observer),
                       [weak, release, finished = std::move(progress.finished),
                        done = std::move(done)](Expected<std::filesystem::path> file) mutable {
                         // Nothing to delete here: a failed download has already removed its
                         // partial file.
                         if (!file) return done(Failure{file.error()});
                         auto self = weak.lock();
                         if (!self) {
                           remove_file(file.value());
                           return done(Failure{"update download cancelled"});
                         }
                         self->verify_file(file.value(), release,
                                           [finished = std::move(finished),
                                            done = std::move(done)](Expected<std::filesystem::path> ok) {
                                             // Runs after verification but before done, so the
                                             // finished event precedes the command's answer and,
                                             // in download_and_install(), the start of the
                                             // installation.
                                             if (ok && finished) finished();
                                             done(std::move(ok));
                                           });
                       });
}

void Updater::install_file(const std::filesystem::path& file, const Release& release, StatusCallback done) {
  std::weak_ptr<Updater> weak = weak_from_this();
  const SignedPackage package{file, release.signature, release_trusted_comment(release.version, release.url)};
  installer_(settings_.package_kind, package, [weak, file, done = std::move(done)](Status installed) {
    // Deleted whether or not the installation worked, and even if the updater is gone. Another
    // attempt needs a new download.
    remove_file(file);
    // Cleared before done runs, so the callback may start the next operation at once.
    if (auto self = weak.lock()) self->busy_ = false;
    done(std::move(installed));
  });
}

void Updater::download(UpdateProgress progress, StatusCallback done) {
  if (!pending_release_) return done(Failure{"no update to download: check for updates first"});
  if (Status started = begin_work(); !started) return done(started);
  std::weak_ptr<Updater> weak = weak_from_this();
  download_verified(std::move(progress), [weak, release = *pending_release_,
                                          done = std::move(done)](Expected<std::filesystem::path> file) {
    auto self = weak.lock();
    if (!self) {
      if (file) remove_file(file.value());
      return done(Failure{"update download cancelled"});
    }
    self->busy_ = false;
    if (!file) return done(Failure{file.error()});
    // Package and release are set together, because install() verifies the file against the
    // release it was fetched as.
    self->downloaded_package_ = file.value();
    self->downloaded_release_ = release;
    done({});
  });
}

void Updater::install(StatusCallback done) {
  if (settings_.package_kind == PackageKind::kNone)
    return done(Failure{"cannot install: unknown package kind"});
  if (!downloaded_package_ || !downloaded_release_)
    return done(Failure{"no downloaded update to install: download it first"});
  if (Status started = begin_work(); !started) return done(started);
  // Takes the path out of the member, so neither the destructor nor a second install() uses a file
  // that this run will delete. After a failed install the user has to download again.
  const auto file = *std::exchange(downloaded_package_, std::nullopt);
  std::weak_ptr<Updater> weak = weak_from_this();
  verify_file(file, *downloaded_release_,
              [weak, release = *downloaded_release_,
               done = std::move(done)](Expected<std::filesystem::path> verified) mutable {
                auto self = weak.lock();
                if (!self) {
                  // The path is only present when verification succeeded; otherwise verify_file()
                  // has deleted the file.
                  if (verified) remove_file(verified.value());
                  return done(Failure{"update installation cancelled"});
                }
                if (!verified) {
                  self->busy_ = false;
                  return done(Failure{verified.error()});
                }
                // busy_ stays set across the installation, and install_file() clears it when the
                // installer answers.
                self->install_file(verified.value(), release, std::move(done));
              });
}

void Updater::download_and_install(UpdateProgress progress, StatusCallback done) {
  // Fail before fetching a large file that could never be installed.
  if (settings_.package_kind == PackageKind::kNone)
    return done(Failure{"cannot install: unknown package kind"});
  if (!pending_release_) return done(Failure{"no update to download: check for updates first"});
  if (Status started = begin_work(); !started) return done(started);
  std::weak_ptr<Updater> weak = weak_from_this();
  download_verified(std::move(progress),
                    [weak, release = *pending_release_,
                     done = std::move(done)](Expected<std::filesystem::path> file) mutable {
                      auto self = weak.lock();
                      if (!self) {
                        if (file) remove_file(file.value());
                        return done(Failure{"update installation cancelled"});
                      }
                      if (!file) {
                        self->busy_ = false;
                        return done(Failure{file.error()});
                      }
                      // The path never enters downloaded_package_, so install_file() alone is
                      // responsible for deleting the file.
                      self->install_file(file.value(), release, std::move(done));
                    });
}

}  // namespace mavoli
