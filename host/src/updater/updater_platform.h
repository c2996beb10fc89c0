// Which package the running program came from, and the manifest keys that name its platform.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mavoli {

enum class PackageKind {
  kNone,      // run from a build tree or an unpackaged copy: nothing the updater can replace
  kDeb,       // installed by dpkg
  kAppImage,  // started from an AppImage ($APPIMAGE names the file)
};

// "deb", "appimage", or "" for kNone.
std::string_view package_kind_name(PackageKind kind);

// What kind detection looks at; separated from the real environment so it can be exercised.
struct PackageKindProbe {
  std::optional<std::string> appimage_path;  // $APPIMAGE, when set and not empty
  std::filesystem::path executable;          // the running binary
  std::filesystem::path dpkg_file_list;      // dpkg's list of the files the package installed
};

PackageKind detect_package_kind(const PackageKindProbe& probe);

// Looks at $APPIMAGE, /proc/self/exe and /var/lib/dpkg/info/mavoli.list.
PackageKindProbe running_package_kind_probe();

// "linux-x86_64" etc.: the operating system and processor the host was built for.
std::string running_os_arch();

// The manifest keys to try, most specific first: "linux-x86_64-deb" then "linux-x86_64"; only the
// plain key when the package kind is unknown.
std::vector<std::string> manifest_platform_keys(const std::string& os_arch, PackageKind kind);

}  // namespace mavoli
