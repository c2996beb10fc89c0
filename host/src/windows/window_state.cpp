/*
 * Converts window states to JSON text and back, and works out which parts of a saved state can be
 * applied to a window. Loading reads the file whole and hands it to the parser, which judges each
 * entry separately; saving builds the text first and then replaces the file. The restore plan is
 * computed from plain numbers without calling a window system, so the caller supplies the monitor
 * areas and applies the result itself.
 */
#include "window_state.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace mavoli {
namespace {

constexpr int kMaxWindowDimension = 32767;  // X11's limit for a window side

// Leaves `out` untouched on failure. A JSON float is refused even when it is whole, so 800.0 does
// not count as a width.
bool read_int(const nlohmann::json& entry, const char* key, int& out) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_number_integer()) return false;
  // Large unsigned values must go before the signed read below: 18446744073709551615 read as
  // int64_t would wrap to -1 and pass the range check.
  if (it->is_number_unsigned() &&
      it->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())) {
    return false;
  }
  auto value = it->get<int64_t>();
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(value);
  return true;
}

bool read_bool(const nlohmann::json& entry, const char* key, bool& out) {
  auto it = entry.find(key);
  if (it == entry.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

std::optional<WindowState> parse_entry(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  WindowState state;
  // The chain stops at the first missing or mistyped field and leaves `state` half filled; the
  // early return then drops it, so defaults are never mixed with saved values.
  bool complete =
      read_int(entry, "width", state.width) && read_int(entry, "height", state.height) &&
      read_int(entry, "x", state.x) && read_int(entry, "y", state.y) &&
      read_int(entry, "prev_x", state.prev_x) && read_int(entry, "prev_y", state.prev_y) &&
      read_bool(entry, "maximized", state.maximized) && read_bool(entry, "visible", state.visible) &&
      read_bool(entry, "decorated", state.decorated) && read_bool(entry, "fullscreen", state.fullscreen);
  if (!complete) return std::nullopt;
  return state;
}

bool valid_dimension(int value) {
  return value >= 1 && value <= kMaxWindowDimension;
}

// Intersects the two rectangles, with right and bottom edges exclusive, so touching is not
// overlapping. On a 1920 x 1080 monitor at 0,0 a window at x = 1919 still shares one column, while
// at x = 1920 left and right are both 1920 and nothing is shared. The sums are 64-bit because a
// saved x near the int maximum plus a width would overflow int.
bool overlaps(const MonitorArea& monitor, int x, int y, int width, int height) {
  int64_t left = std::max<int64_t>(monitor.x, x);
  int64_t top = std::max<int64_t>(monitor.y, y);
  int64_t right = std::min<int64_t>(int64_t{monitor.x} + monitor.width, int64_t{x} + width);
  int64_t bottom = std::min<int64_t>(int64_t{monitor.y} + monitor.height, int64_t{y} + height);
  return left < right && top < bottom;
}

}  // namespace

WindowStates parse_window_states(std::string_view text) {
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next check
  // turns into an empty map.
  nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  WindowStates states;
  if (document.is_discarded() || !document.is_object()) return states;
  for (const auto& [label, entry] : document.items()) {
    if (auto state = parse_entry(entry)) states.emplace(label, *state);
  }
  return states;
}

std::string serialize_window_states(const WindowStates& states) {
  nlohmann::json document = nlohmann::json::object();
  for (const auto& [label, state] : states) {
    document[label] = {
        {"width", state.width},
        {"height", state.height},
        {"x", state.x},
        {"y", state.y},
        {"prev_x", state.prev_x},
        {"prev_y", state.prev_y},
        {"maximized", state.maximized},
        {"visible", state.visible},
        {"decorated", state.decorated},
        {"fullscreen", state.fullscreen},
    };
  }
  // The replace handler swaps invalid UTF-8 in a label for the replacement character; the default
  // handler would throw and nothing would be saved.
  return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

RestorePlan plan_window_restore(const WindowState& saved, const std::vector<MonitorArea>& monitors) {
  RestorePlan plan;
  bool size_ok = valid_dimension(saved.width) && valid_dimension(saved.height);
  if (size_ok) plan.size = std::make_pair(saved.width, saved.height);
  // Without a usable saved size the window keeps its configured one; a 1x1 probe still tells
  // whether its corner lands on a screen.
  int width = size_ok ? saved.width : 1;
  int height = size_ok ? saved.height : 1;
  // One overlapping monitor is enough. With an empty monitor list, or a window saved on a screen
  // that is now gone, the position stays unset and the caller does not move the window.
  for (const MonitorArea& monitor : monitors) {
    if (overlaps(monitor, saved.x, saved.y, width, height)) {
      plan.position = std::make_pair(saved.x, saved.y);
      break;
    }
  }
  plan.maximized = saved.maximized;
  plan.fullscreen = saved.fullscreen;
  plan.decorated = saved.decorated;
  plan.show = saved.visible;
  return plan;
}

WindowStates load_window_states(const std::filesystem::path& file) {
  g_autofree char* contents = nullptr;
  gsize length = 0;
  // The length is passed on with the buffer, so the parser does not depend on a terminating zero.
  // The buffer is freed on return, after the states have been copied out of it.
  if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) return {};
  return parse_window_states(std::string_view(contents, length));
}

Status save_window_states(const std::filesystem::path& file, const WindowStates& states) {
  std::string text = serialize_window_states(states);
  std::string folder = file.parent_path().string();
  // An existing folder counts as success; the 0700 mode applies just to folders created here.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    return Failure{"cannot create " + folder + ": " + g_strerror(errno)};
  }
  g_autoptr(GError) error = nullptr;
  if (!g_file_set_contents_full(file.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error)) {
    return Failure{error->message};
  }
  return {};
}

}  // namespace mavoli
