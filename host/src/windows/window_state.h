// Window geometry that survives restarts: the ".window-state.json" file in the per-user config
// folder, one entry per window label:
//   {"main": {"width": 1200, "height": 800, "x": 40, "y": 30, "prev_x": 40, "prev_y": 30,
//             "maximized": false, "visible": true, "decorated": false, "fullscreen": false}}
// Sizes and positions are in logical pixels. width/height/x/y are the window's normal (not
// maximised, not full-screen) geometry; prev_x/prev_y the position before its last move.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "expected.h"

namespace mavoli {

inline constexpr const char* kWindowStateFileName = ".window-state.json";

struct WindowState {
  int width = 0;
  int height = 0;
  int x = 0;
  int y = 0;
  int prev_x = 0;
  int prev_y = 0;
  bool maximized = false;
  bool visible = true;
  bool decorated = true;
  bool fullscreen = false;

  bool operator==(const WindowState&) const = default;
};

using WindowStates = std::map<std::string, WindowState>;

// A malformed file gives no states; an entry that is not an object with all ten fields of the right
// type (integers within 32 bits, booleans) is dropped on its own.
WindowStates parse_window_states(std::string_view text);
std::string serialize_window_states(const WindowStates& states);

struct MonitorArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What to apply to a window being created from its saved state. A size outside 1..32767 is not
// applied; a position is applied only when the window would overlap some monitor; a saved hidden
// state does not hide a window configured visible (with no tray it could never be shown again).
struct RestorePlan {
  std::optional<std::pair<int, int>> size;
  std::optional<std::pair<int, int>> position;
  bool maximized = false;
  bool fullscreen = false;
  bool decorated = true;
  bool show = false;  // the saved state was visible
};

RestorePlan plan_window_restore(const WindowState& saved, const std::vector<MonitorArea>& monitors);

// Missing or unreadable file: no states.
WindowStates load_window_states(const std::filesystem::path& file);
// Written in one step (temporary file, flush, rename), so a crash leaves the old or the new file.
Status save_window_states(const std::filesystem::path& file, const WindowStates& states);

}  // namespace mavoli
