// Putting a verified update package in place, per package kind.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "expected.h"
#include "updater_platform.h"

namespace mavoli {

using InstallDone = std::function<void(Status)>;

// A downloaded and verified package with what vouches for it, so a step running with other rights
// can check it again.
struct SignedPackage {
  std::filesystem::path file;
  std::string signature;        // the release's minisign signature (the .minisig text or base64 of it)
  std::string trusted_comment;  // what that signature's trusted comment must say
};

// Installs `package` (already verified) for the running package kind and calls `done` on the
// caller's main context. The updater takes one of these so tests can observe whether, and with
// what, an install was attempted.
using PackageInstaller = std::function<void(PackageKind kind, const SignedPackage& package, InstallDone done)>;

// Whether `package` is a package of `kind`, from its first bytes: a .deb is an ar archive whose first
// member is "debian-binary", an AppImage an ELF executable. A release that offers one package under
// the plain platform key must never get a .deb copied over an AppImage, or anything else handed to
// the package tool.
Status check_package_format(PackageKind kind, const std::filesystem::path& package);

// The real installer (after check_package_format): a .deb through this program's install step
// (via pkexec unless already root), an AppImage by replacing the file at `appimage_path`. Without a
// known kind it fails with "cannot install: unknown package kind".
PackageInstaller system_package_installer(std::optional<std::filesystem::path> appimage_path);

inline constexpr const char* kInstallStepOption = "--install-update";

// argv for installing a .deb, with no shell in between: `program` (this program's executable) in its
// install step, elevated by pkexec when the host is not root.
std::vector<std::string> deb_install_command(const std::filesystem::path& program, const SignedPackage& package,
                                             bool running_as_root);

// The install step's own work, as root: the downloaded .deb sits in the user's cache while the
// administrator prompt waits, where anything the user runs could swap it. So the step copies it into
// a fresh folder under `staging_root` that only root can write, checks the copy against `public_key`
// (prehashed signature, trusted comment as given) and the .deb format, and gives the copy's path.
// Refuses a staging root that is not a root-owned folder closed to everyone else.
Expected<std::filesystem::path> stage_verified_package(const SignedPackage& package, std::string_view public_key,
                                                       const std::filesystem::path& staging_root);

// "program --install-update PACKAGE SIGNATURE TRUSTED_COMMENT", run as root: stages the package as
// above under /var/cache/mavoli/updates, installs the copy with apt-get and removes it. The exit
// status is apt-get's, or 1 with one line on standard error.
int run_install_step(const std::vector<std::string>& args, std::string_view public_key);

// Replaces `appimage` with a copy of `package` so that a crash at any point leaves either the old
// or the new file, never a mix: the copy is written beside the target, flushed to disk, made
// executable and renamed over it.
Status replace_appimage(const std::filesystem::path& appimage, const std::filesystem::path& package);

// Runs argv (no shell) asynchronously; an exit status other than 0 becomes an error that quotes
// the last line the command wrote to standard error.
void run_command(const std::vector<std::string>& argv, InstallDone done);

}  // namespace mavoli
