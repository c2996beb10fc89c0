/*
 * Reads and prints three-part versions; parsing is strict and yields nothing at the first part
 * that does not fit.
 */
#include "version.h"

#include <charconv>

#include "build_version_value.h"

namespace mavoli {
namespace {

std::optional<std::uint64_t> parse_component(std::string_view text) {
  // "0" passes, but "01" and the empty part in "1..3" do not.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;  // overflow
  return value;
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  std::optional<std::uint64_t> parts[3];
  for (int i = 0; i < 3; ++i) {
    const size_t dot = text.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    parts[i] = parse_component(text.substr(0, dot));
    if (!parts[i]) return std::nullopt;
    text = last ? std::string_view() : text.substr(dot + 1);
  }
  return Version{*parts[0], *parts[1], *parts[2]};
}

std::string_view build_version() {
  return MAVOLI_BUILD_VERSION;
}

std::string to_string(const Version& version) {
  return std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
         std::to_string(version.patch);
}

}  // namespace mavoli
