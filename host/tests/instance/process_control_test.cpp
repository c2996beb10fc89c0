#include "process_control.h"

#include <gtest/gtest.h>

namespace mavoli {
namespace {

TEST(Restart, StartsTheAppImageWhenRunningFromOne) {
  struct Case {
    const char* appimage;  // $APPIMAGE; nullptr when unset
    const char* running;   // what /proc/self/exe names
    const char* started;
  };
  const Case cases[] = {
      {nullptr, "/usr/bin/mavoli", "/usr/bin/mavoli"},
      {nullptr, "/usr/bin/mavoli (deleted)", "/usr/bin/mavoli"},  // replaced by a package update
      {"", "/usr/bin/mavoli", "/usr/bin/mavoli"},                 // set but empty: not an AppImage
      {"/home/u/Apps/Mavoli.AppImage", "/tmp/.mount_MavoliXy12/usr/bin/mavoli",
       "/home/u/Apps/Mavoli.AppImage"},
      {"/home/u/Apps/Mavoli.AppImage", "/tmp/.mount_MavoliXy12/usr/bin/mavoli (deleted)",
       "/home/u/Apps/Mavoli.AppImage"},
      {nullptr, "/opt/my (deleted) apps/mavoli", "/opt/my (deleted) apps/mavoli"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(restart_executable(c.appimage, c.running), c.started)
        << (c.appimage ? c.appimage : "(unset)") << " / " << c.running;
  }
}

}  // namespace
}  // namespace mavoli
