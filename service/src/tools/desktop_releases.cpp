// The releases folder the desktop program updates itself from. The manifest DIR/latest.json and the package
// files under DIR/packages/ are published by scripts/publish-release.sh; this module only serves them. No
// session is asked for: the updater calls before anyone has signed in, and what it downloads is trusted only
// after its minisign signature verified on the desktop.

#include <array>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/content_types.hpp"
#include "core/http_error.hpp"
#include "core/module.hpp"
#include "core/stored_file_response.hpp"

namespace mavoli::service::tools::desktop_releases {
namespace {

namespace fs = std::filesystem;

// Package formats the general table does not know.
std::string package_content_type(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPackageTypes{{
      {".deb", "application/vnd.debian.binary-package"},
      {".AppImage", "application/vnd.appimage"},
      {".rpm", "application/x-rpm"},
      {".minisig", "text/plain; charset=utf-8"},
  }};
  const auto extension = file.extension().string();
  for (const auto& [known, type] : kPackageTypes) {
    if (known == extension) return std::string(type);
  }
  return std::string(content_type_for(file));
}

// A package is named by one plain file name; anything that could reach outside DIR/packages (a separator, a
// dot-name such as "..") or a hidden file is treated as absent.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Regular files only; a symlink counts by what it points at.
bool names_regular_file(const fs::path& file) {
  std::error_code error;
  return fs::is_regular_file(file, error) && !error;
}

void answer_manifest(Request& request) {
  auto& exchange = request.exchange;
  const auto manifest = exchange.state.releases_dir / "latest.json";
  auto& response = exchange.response;
  response.set_header("Cache-Control", "no-cache");
  if (!names_regular_file(manifest)) {
    // Nothing published: the updater reads 204 as "no update".
    response.status = 204;
    return;
  }
  // Read to the end rather than to a size taken beforehand: the publish script replaces the file by renaming
  // a new one over it, and the open stream is whichever file was there at that moment.
  std::ifstream in(manifest, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + manifest.string());
  std::string text;
  std::array<char, 4096> buffer{};
  while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0) text.append(buffer.data(), in.gcount());
  if (in.bad()) throw std::runtime_error("cannot read " + manifest.string());
  response.set_content(text, "application/json");
}

void stream_package(Request& request) {
  auto& exchange = request.exchange;
  const auto name = exchange.path_param(1);
  if (!is_plain_file_name(name)) throw HttpError(404, "Not found");
  const auto file = exchange.state.releases_dir / "packages" / name;
  if (!names_regular_file(file)) throw HttpError(404, "Not found");
  send_stored_file(exchange.response, file);
  // The shared sender types files by the general table, which knows no package formats.
  exchange.response.headers.erase("Content-Type");
  exchange.response.set_header("Content-Type", package_content_type(file));
}

void declare_routes(RouteTable& routes) {
  // The updater asks before anyone signs in.
  routes.add({.method = "GET", .path = "/api/desktop-updates/latest.json", .scope = Scope::Public,
              .handler = answer_manifest});
  routes.add({.method = "GET", .path = "/api/desktop-updates/packages/{name}", .scope = Scope::Public,
              .handler = stream_package});
}

const ModuleRegistration registered{{.name = "desktop_releases", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::desktop_releases
