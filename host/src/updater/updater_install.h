// Putting a verified update package in place, per package kind.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "expected.h"
#include "updater_platform.h"

namespace mavoli {

using InstallDone = std::function<void(Status)>;

// Installs `package` (already verified) for the running package kind and calls `done` on the
// caller's main context. The updater takes one of these so tests can observe whether, and with
// what, an install was attempted.
using PackageInstaller =
    std::function<void(PackageKind kind, const std::filesystem::path& package, InstallDone done)>;

// Whether `package` is a package of `kind`, from its first bytes: a .deb is an ar archive whose first
// member is "debian-binary", an AppImage an ELF executable. A release that offers one package under
// the plain platform key must never get a .deb copied over an AppImage, or anything else handed to
// the package tool.
Status check_package_format(PackageKind kind, const std::filesystem::path& package);

// The real installer (after check_package_format): a .deb through apt-get (via pkexec unless already root),
// an AppImage by replacing the file at `appimage_path`. Without a known kind it fails with "cannot install:
// unknown package kind".
PackageInstaller system_package_installer(std::optional<std::filesystem::path> appimage_path);

// argv for installing a .deb, with no shell in between: apt-get resolves the package's
// dependencies, pkexec asks the user for the right to do it when the host is not root.
std::vector<std::string> deb_install_command(const std::filesystem::path& package, bool running_as_root);

// Replaces `appimage` with a copy of `package` so that a crash at any point leaves either the old
// or the new file, never a mix: the copy is written beside the target, flushed to disk, made
// executable and renamed over it.
Status replace_appimage(const std::filesystem::path& appimage, const std::filesystem::path& package);

// Runs argv (no shell) asynchronously; an exit status other than 0 becomes an error that quotes
// the last line the command wrote to standard error.
void run_command(const std::vector<std::string>& argv, InstallDone done);

}  // namespace mavoli
