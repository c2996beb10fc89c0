#include "web_root.hpp"

#include <system_error>

namespace mavoli::service {

namespace fs = std::filesystem;

Result<WebRoot> WebRoot::open(const fs::path& directory) {
  std::error_code error;
  auto canonical = fs::canonical(directory, error);
  if (error || !fs::is_directory(canonical, error)) {
    return Error{"web root " + directory.string() + " is not a readable folder"};
  }
  return WebRoot(std::move(canonical));
}

bool WebRoot::contains(const fs::path& canonical) const {
  // Compare whole segments: /srv/web-other must not count as inside /srv/web.
  auto root_it = root_.begin();
  auto it = canonical.begin();
  for (; root_it != root_.end(); ++root_it, ++it) {
    if (it == canonical.end() || *it != *root_it) return false;
  }
  return true;
}

namespace {
// A link inside the build may lead to a hidden file: what counts is where it ends.
bool has_hidden_segment(const fs::path& relative) {
  for (const auto& segment : relative) {
    const auto text = segment.string();
    if (!text.empty() && text.front() == '.' && text != ".") return true;
  }
  return false;
}
}  // namespace

WebRoot::Resolved WebRoot::resolve(std::string_view request_path) const {
  using Kind = Resolved::Kind;
  if (request_path.empty() || request_path.front() != '/') return {Kind::Rejected, {}};

  fs::path relative;
  std::size_t start = 1;
  while (start <= request_path.size()) {
    const auto slash = request_path.find('/', start);
    const auto segment =
        request_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (segment == "." || segment == ".." || segment.find('\\') != std::string_view::npos ||
        segment.find('\0') != std::string_view::npos) {
      return {Kind::Rejected, {}};
    }
    // Hidden files and folders (.env, .git, .well-known left by a tool) are never part of the build.
    if (!segment.empty() && segment.front() == '.') return {Kind::NotFound, {}};
    if (!segment.empty()) relative /= std::string(segment);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }

  const auto fallback = [&]() -> Resolved {
    std::error_code error;
    const auto index = root_ / "index.html";
    if (fs::is_regular_file(index, error)) return {Kind::Fallback, index};
    return {Kind::NotFound, {}};
  };

  std::error_code error;
  auto candidate = root_ / relative;
  if (fs::is_directory(candidate, error)) candidate /= "index.html";
  // Resolving symbolic links before the containment check stops a link inside the build from serving a file
  // outside it.
  const auto canonical = fs::canonical(candidate, error);
  if (error) return fallback();
  if (!contains(canonical) || has_hidden_segment(canonical.lexically_relative(root_))) return {Kind::NotFound, {}};
  if (!fs::is_regular_file(canonical, error)) return fallback();
  return {Kind::File, canonical};
}

}  // namespace mavoli::service
