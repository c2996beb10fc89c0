// Where the embedded interface lives: the host's own scheme with its single host. Every address of
// the interface is spelled from these.
#pragma once

#include <string>
#include <string_view>

namespace mavoli {

inline constexpr const char* kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "app://localhost";
// The start of every interface page's address (the origin and its root).
inline constexpr std::string_view kAppPagePrefix = "app://localhost/";

// The interface address of `path` ("/index.html" -> "app://localhost/index.html").
inline std::string app_url(std::string_view path) {
  std::string url(kAppOrigin);
  if (!path.starts_with('/')) url.push_back('/');
  url.append(path);
  return url;
}

}  // namespace mavoli
