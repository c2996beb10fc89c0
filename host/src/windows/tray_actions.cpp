/*
 * Decides what a tray event means without touching GTK or the windows: menu ids and clicks go in,
 * a TrayAction comes out, and whatever matches no rule becomes kNone.
 */
#include "tray_actions.h"

namespace mavoli {

TrayAction action_for_menu_item(std::string_view id) {
  if (id == "show") return TrayAction::kShowMain;
  if (id == "hide") return TrayAction::kHideMain;
  if (id == "quit") return TrayAction::kQuit;
  return TrayAction::kNone;
}

TrayAction action_for_click(const TrayClick& click) {
  bool left_click_released = click.kind == TrayClickKind::kClick && click.button == TrayMouseButton::kLeft &&
                             click.state == TrayButtonState::kUp;
  return left_click_released ? TrayAction::kShowMain : TrayAction::kNone;
}

}  // namespace mavoli
