// What the tray menu and the tray icon do, as pure decisions (the tray module performs them).
#pragma once

#include <array>
#include <string_view>

namespace mavoli {

enum class TrayAction { kNone, kShowMain, kHideMain, kQuit };

struct TrayMenuEntry {
  std::string_view id;  // empty for the separator
  std::string_view label;
};

// The tray menu, in order: "Show Mavoli", "Hide", a separator, "Quit".
inline constexpr std::array<TrayMenuEntry, 4> kTrayMenu{{
    {"show", "Show Mavoli"},
    {"hide", "Hide"},
    {"", ""},
    {"quit", "Quit"},
}};

// "show", "hide" and "quit" act; any other id is ignored.
TrayAction action_for_menu_item(std::string_view id);

enum class TrayClickKind { kClick, kDoubleClick, kEnter, kMove, kLeave };
enum class TrayMouseButton { kLeft, kMiddle, kRight };
enum class TrayButtonState { kDown, kUp };

struct TrayClick {
  TrayClickKind kind = TrayClickKind::kClick;
  TrayMouseButton button = TrayMouseButton::kLeft;
  TrayButtonState state = TrayButtonState::kUp;
};

// A completed left click (button released) shows the main window; every other event is ignored
// (a right click belongs to the menu).
TrayAction action_for_click(const TrayClick& click);

}  // namespace mavoli
