/*
 * Follows saved window state from text to disk and on to the decision about what to restore.
 * Parsing is expected to drop a bad entry and keep its good neighbours, while text that is not a
 * JSON object gives no entries. Restoring judges size and position separately, against the
 * monitors passed in. The disk tests each work in a fresh temporary folder; the others need no
 * files.
 */
#include "window_state.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace mavoli {
namespace {

// The six numbers all differ, so fields mixed up on the way to text and back show as a mismatch.
// The negative x covers a window that starts left of the origin.
WindowState sample_state() {
  WindowState state;
  state.width = 1300;
  state.height = 850;
  state.x = -40;
  state.y = 25;
  state.prev_x = 10;
  state.prev_y = 20;
  state.maximized = true;
  state.visible = false;
  state.decorated = false;
  state.fullscreen = false;
  return state;
}

TEST(WindowStateFile, RoundTripsEveryField) {
  WindowStates states = {{"main", sample_state()},
                         {"window-2", WindowState{640, 480, 1, 2, 3, 4, false, true, true, true}}};
  EXPECT_EQ(parse_window_states(serialize_window_states(states)), states);
}

TEST(WindowStateFile, KeepsGoodEntriesAndDropsBadOnes) {
  const std::string good =
      R"({"width":1200,"height":800,"x":5,"y":6,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,"decorated":false,"fullscreen":false})";
  // Replaces a field up to the next comma or closing brace, so it also works on the last field.
  // The value goes in as raw text, which lets a case change its type or add another field after
  // it. Searching with the opening quote keeps "x" from matching inside "prev_x".
  auto with = [&](const std::string& key, const std::string& value) {
    std::string entry = good;
    size_t at = entry.find("\"" + key + "\":");
    size_t end = entry.find_first_of(",}", at);
    return entry.replace(at, end - at, "\"" + key + "\":" + value);
  };
  // Removes the field together with the comma after it, so the key must not be the last one in the
  // entry.
  auto without = [&](const std::string& key) {
    std::string entry = good;
    size_t at = entry.find("\"" + key + "\":");
    size_t end = entry.find(',', at);
    return entry.erase(at, end - at + 1);
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> labels;
  };
  // The numeric cases sit at the edges of a signed 32-bit integer. -2147483648 is the lowest value
  // and is kept; -2147483649 is one below and would wrap to 2147483647 if it were merely cut down,
  // and 4294967296 would wrap to 0. The cases with a bad "main" and a good "window-2" show that
  // one broken entry does not take the other with it.
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"not JSON", "{main: 1", {}},
      {"not an object", "[" + good + "]", {}},
      {"truncated write", R"({"main":)" + good.substr(0, good.size() / 2), {}},
      {"a good entry", R"({"main":)" + good + "}", {"main"}},
      {"extra fields are fine", R"({"main":)" + with("fullscreen", "false,\"zoom\":2") + "}", {"main"}},
      {"entry not an object", R"({"main":5,"window-2":)" + good + "}", {"window-2"}},
      {"missing field", R"({"main":)" + without("prev_y") + R"(,"window-2":)" + good + "}", {"window-2"}},
      {"size as text", R"({"main":)" + with("width", "\"1200\"") + "}", {}},
      {"fractional position", R"({"main":)" + with("x", "5.5") + "}", {}},
      {"flag as number", R"({"main":)" + with("maximized", "1") + "}", {}},
      {"beyond 32 bits", R"({"main":)" + with("height", "4294967296") + "}", {}},
      {"below 32 bits", R"({"main":)" + with("x", "-2147483649") + "}", {}},
      {"negative position", R"({"main":)" + with("x", "-2147483648") + "}", {"main"}},
  };
  for (const auto& c : cases) {
    WindowStates parsed = parse_window_states(c.text);
    std::vector<std::string> labels;
    // Only labels are compared, so this shows which entries survive; the round-trip test covers
    // their values.
    for (const auto& [label, state] : parsed) labels.push_back(label);
    EXPECT_EQ(labels, c.labels) << c.name;
  }
}

TEST(WindowStateRestore, AppliesOnlyWhatFitsTheScreens) {
  const std::vector<MonitorArea> two_monitors = {{0, 0, 1280, 800}, {1280, 0, 1920, 1080}};
  struct Case {
    const char* name;
    int width, height, x, y;
    std::vector<MonitorArea> monitors;
    bool size_applied;
    bool position_applied;
  };
  // The monitors span x from 0 to 3199, since 1280 + 1920 = 3200, so a window at x 3200 starts
  // just past the last column. At x -1000 a width of 1200 still leaves 200 columns in view, which
  // is enough to keep the position. A zero width rejects the whole size although the height is
  // valid, and with no monitors the position is dropped but the size stays.
  const std::vector<Case> cases = {
      {"inside the first monitor", 1200, 800, 40, 30, two_monitors, true, true},
      {"on the second monitor", 1200, 800, 2000, 100, two_monitors, true, true},
      {"partly off to the left", 1200, 800, -1000, 0, two_monitors, true, true},
      {"right of every monitor", 1200, 800, 3200, 0, two_monitors, true, false},
      {"below every monitor", 1200, 800, 0, 1080, two_monitors, true, false},
      {"far off", 1200, 800, -50000, -50000, two_monitors, true, false},
      {"zero size keeps the configured size", 0, 800, 40, 30, two_monitors, false, true},
      {"negative size", -5, -5, 40, 30, two_monitors, false, true},
      {"size beyond X11's limit", 40000, 800, 40, 30, two_monitors, false, true},
      {"no monitor known", 1200, 800, 40, 30, {}, true, false},
  };
  for (const auto& c : cases) {
    WindowState saved;
    saved.width = c.width;
    saved.height = c.height;
    saved.x = c.x;
    saved.y = c.y;
    RestorePlan plan = plan_window_restore(saved, c.monitors);
    EXPECT_EQ(plan.size.has_value(), c.size_applied) << c.name;
    EXPECT_EQ(plan.position.has_value(), c.position_applied) << c.name;
    // An accepted size or position must come back unchanged, not clamped or moved to fit a screen.
    if (plan.size) {
      EXPECT_EQ(*plan.size, std::make_pair(c.width, c.height)) << c.name;
    }
    if (plan.position) {
      EXPECT_EQ(*plan.position, std::make_pair(c.x, c.y)) << c.name;
    }
  }
}

TEST(WindowStateRestore, CarriesTheFlags) {
  WindowState saved = sample_state();
  // sample_state has only maximized set. Raising fullscreen gives two true and two false flags, so
  // a plan with one fixed value for all of them fails.
  saved.fullscreen = true;
  RestorePlan plan = plan_window_restore(saved, {{0, 0, 1280, 800}});
  EXPECT_TRUE(plan.maximized);
  EXPECT_TRUE(plan.fullscreen);
  EXPECT_FALSE(plan.decorated);
  EXPECT_FALSE(plan.show);
}

class WindowStateFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    g_autofree char* dir = g_dir_make_tmp("window-state-XXXXXX", nullptr);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an empty
    // root_.
    ASSERT_NE(dir, nullptr);
    root_ = dir;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path root_;
};

TEST_F(WindowStateFileOnDisk, SavesIntoANewFolderAndLoadsBack) {
  // Neither "config" nor "nested" exists yet, so saving has to create the whole chain of folders.
  std::filesystem::path file = root_ / "config" / "nested" / kWindowStateFileName;
  WindowStates states = {{"main", sample_state()}};
  ASSERT_TRUE(save_window_states(file, states).ok());
  EXPECT_EQ(load_window_states(file), states);
  // Written through a temporary file that was renamed into place: nothing else is left behind.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{kWindowStateFileName});
}

TEST_F(WindowStateFileOnDisk, MissingOrUnreadableFileGivesNoState) {
  EXPECT_TRUE(load_window_states(root_ / "absent.json").empty());
  // A directory in the file's place cannot be read as a file even by root, whom permission bits
  // would not stop.
  std::filesystem::create_directory(root_ / "a-directory.json");
  EXPECT_TRUE(load_window_states(root_ / "a-directory.json").empty());
}

TEST_F(WindowStateFileOnDisk, SaveOverADirectoryFails) {
  std::filesystem::path file = root_ / kWindowStateFileName;
  std::filesystem::create_directory(file);
  // The subfolder makes the directory non-empty, so a plain remove cannot clear it out of the way,
  // and its survival shows that the failed save left the contents alone.
  std::filesystem::create_directory(file / "keep");
  Status failed = save_window_states(file, {{"main", sample_state()}});
  EXPECT_FALSE(failed.ok());
  EXPECT_TRUE(std::filesystem::exists(file / "keep"));
}

}  // namespace
}  // namespace mavoli
