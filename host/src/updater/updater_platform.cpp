/*
 * Works out how the running program was installed and which manifest keys suit it. The probe
 * gathers facts from the environment, /proc and dpkg's file list, and detection decides from that
 * probe, so it can be given other inputs. The kind and the architecture are then joined into
 * lookup keys.
 */
#include "updater_platform.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

namespace mavoli {
namespace {

// Two spellings of one file (a symlinked /usr/bin, a relative entry) must compare equal.
std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
  // A path that cannot be resolved, for instance because it does not exist, is only tidied as
  // text: "/usr/./bin/x" becomes "/usr/bin/x".
  std::error_code error;
  auto resolved = std::filesystem::canonical(path, error);
  return error ? path.lexically_normal() : resolved;
}

// A list that cannot be opened counts as not listed, so detection falls through to kNone.
bool dpkg_list_names(const std::filesystem::path& list, const std::filesystem::path& executable) {
  std::ifstream in(list);
  if (!in) return false;
  const auto wanted = canonical_or_same(executable);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.front() != '/') continue;
    if (canonical_or_same(line) == wanted) return true;
  }
  return false;
}

}  // namespace

std::string_view package_kind_name(PackageKind kind) {
  switch (kind) {
    case PackageKind::kDeb:
      return "deb";
    case PackageKind::kAppImage:
      return "appimage";
    case PackageKind::kNone:
      break;
  }
  return "";
}

PackageKind detect_package_kind(const PackageKindProbe& probe) {
  // A set AppImage path wins without a look at dpkg's list.
  if (probe.appimage_path && !probe.appimage_path->empty()) return PackageKind::kAppImage;
  if (!probe.executable.empty() && dpkg_list_names(probe.dpkg_file_list, probe.executable))
    return PackageKind::kDeb;
  return PackageKind::kNone;
}

PackageKindProbe running_package_kind_probe() {
  PackageKindProbe probe;
  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) probe.appimage_path = appimage;
  std::error_code error;
  // On failure the path is empty, and detection then skips the dpkg check.
  probe.executable = std::filesystem::read_symlink("/proc/self/exe", error);
  probe.dpkg_file_list = "/var/lib/dpkg/info/mavoli.list";
  return probe;
}

std::string running_os_arch() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#elif defined(__riscv) && __riscv_xlen == 64
  return "linux-riscv64";
#else
#error "unknown processor architecture: add its manifest name here"
#endif
}

std::vector<std::string> manifest_platform_keys(const std::string& os_arch, PackageKind kind) {
  std::vector<std::string> keys;
  // The specific key goes first because select_update takes the first match: "linux-x86_64-deb"
  // before "linux-x86_64".
  if (kind != PackageKind::kNone) keys.push_back(os_arch + "-" + std::string(package_kind_name(kind)));
  keys.push_back(os_arch);
  return keys;
}

}  // namespace mavoli
