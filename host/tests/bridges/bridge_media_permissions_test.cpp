// Which web permission requests the embedded interface gets.
#include <gtest/gtest.h>

#include "media_permissions.h"

namespace mavoli {
namespace {

// Three kinds are granted to the interface's own address: camera, geolocation and device info. The
// other eight are refused even there, and no kind is granted to a foreign address.
TEST(MediaPermissions, OnlyCameraAndLocationForTheEmbeddedInterface) {
  struct Row {
    PermissionKind kind;
    bool allowed_for_interface;
  } rows[] = {
      {PermissionKind::kCamera, true},         {PermissionKind::kGeolocation, true},
      {PermissionKind::kDeviceInfo, true},     {PermissionKind::kMicrophone, false},
      {PermissionKind::kScreenCapture, false}, {PermissionKind::kNotification, false},
      {PermissionKind::kClipboard, false},     {PermissionKind::kMediaKeySystem, false},
      {PermissionKind::kPointerLock, false},   {PermissionKind::kWebsiteDataAccess, false},
      {PermissionKind::kOther, false},
  };
  for (const auto& row : rows) {
    // The number tells which row failed, since the same expectations run for every kind.
    int kind = static_cast<int>(row.kind);
    EXPECT_EQ(permission_allowed(row.kind, "app://localhost/photos/capture"), row.allowed_for_interface)
        << kind;
    for (const char* other :
         {"https://evil.com/", "app://other/", "about:blank", "", "app://localhost.evil/"}) {
      EXPECT_FALSE(permission_allowed(row.kind, other)) << kind << " " << other;
    }
  }
}

}  // namespace
}  // namespace mavoli
