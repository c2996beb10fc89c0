// Answers the web view's permission requests: the embedded interface may use the camera (photos,
// QR scanning, with the list of camera names) and the location (site sign-in, location picker);
// every other request, and every request from any other page, is denied.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace mavoli {

enum class PermissionKind {
  kCamera,
  kMicrophone,  // also camera together with microphone
  kScreenCapture,
  kGeolocation,
  kDeviceInfo,  // names of media devices, to choose a camera
  kNotification,
  kClipboard,
  kMediaKeySystem,
  kPointerLock,
  kWebsiteDataAccess,
  kOther,
};

bool permission_allowed(PermissionKind kind, std::string_view page_uri);

PermissionKind classify_permission_request(WebKitPermissionRequest* request);

// Connects the web view's "permission-request" handler and switches on media streams, which the
// camera needs; call once per web view.
void handle_permission_requests(WebKitWebView* view);

}  // namespace mavoli
