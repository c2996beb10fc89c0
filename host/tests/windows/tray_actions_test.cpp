/*
 * Checks how tray input becomes a TrayAction, for menu item ids and for mouse events. Tables pair
 * inputs with the expected action, and a separate test walks kTrayMenu itself to keep the menu and
 * the id mapping in step.
 */
#include "tray_actions.h"

#include <gtest/gtest.h>

namespace mavoli {
namespace {

TEST(TrayActions, MenuItemIds) {
  // Ids match exactly: a capital letter or a trailing space is enough to give kNone.
  const std::vector<std::pair<std::string_view, TrayAction>> cases = {
      {"show", TrayAction::kShowMain}, {"hide", TrayAction::kHideMain}, {"quit", TrayAction::kQuit},
      {"", TrayAction::kNone},         {"Show", TrayAction::kNone},     {"quit ", TrayAction::kNone},
      {"exit", TrayAction::kNone},
  };
  for (const auto& [id, expected] : cases)
    EXPECT_EQ(action_for_menu_item(id), expected) << "id \"" << id << "\"";
}

TEST(TrayActions, EveryMenuItemActs) {
  for (const TrayMenuEntry& entry : kTrayMenu) {
    // Entries without an id are left out. An entry whose id action_for_menu_item does not know
    // fails here.
    if (!entry.id.empty()) {
      EXPECT_NE(action_for_menu_item(entry.id), TrayAction::kNone) << entry.id;
    }
  }
}

TEST(TrayActions, OnlyACompletedLeftClickShowsTheWindow) {
  using K = TrayClickKind;
  using B = TrayMouseButton;
  using S = TrayButtonState;
  struct ClickCase {
    TrayClick click;
    TrayAction expected;
  };
  // Only the release acts, so a press followed by its release shows the window once, not twice.
  // The enter, move and leave rows also carry kLeft and kUp, which proves that the kind is checked
  // and not just the button and state.
  const std::vector<ClickCase> cases = {
      {{K::kClick, B::kLeft, S::kUp}, TrayAction::kShowMain},
      {{K::kClick, B::kLeft, S::kDown}, TrayAction::kNone},
      {{K::kClick, B::kRight, S::kUp}, TrayAction::kNone},
      {{K::kClick, B::kMiddle, S::kUp}, TrayAction::kNone},
      {{K::kDoubleClick, B::kLeft, S::kUp}, TrayAction::kNone},
      {{K::kDoubleClick, B::kLeft, S::kDown}, TrayAction::kNone},
      {{K::kEnter, B::kLeft, S::kUp}, TrayAction::kNone},
      {{K::kMove, B::kLeft, S::kUp}, TrayAction::kNone},
      {{K::kLeave, B::kLeft, S::kUp}, TrayAction::kNone},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(action_for_click(cases[i].click), cases[i].expected) << "case " << i;
  }
}

}  // namespace
}  // namespace mavoli
