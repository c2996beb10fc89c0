/*
 * Decides on the web view's permission requests. The signal handler sorts a request into a
 * PermissionKind by its WebKit type, tests that kind together with the view's current address, and
 * allows or denies at once without asking the user.
 */
#include "media_permissions.h"

#include "permissions.h"

namespace mavoli {

// This is an allow-list: a kind that is not named here, including a newly added one, is denied
// even to the interface page.
bool permission_allowed(PermissionKind kind, std::string_view page_uri) {
  if (!is_interface_page(page_uri)) return false;
  return kind == PermissionKind::kCamera || kind == PermissionKind::kGeolocation ||
         kind == PermissionKind::kDeviceInfo;
}

PermissionKind classify_permission_request(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // The order decides the kind. Audio is tested before video, so a request for camera and
    // microphone together counts as kMicrophone and is denied; only video without audio reaches
    // kCamera.
    if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::kScreenCapture;
    if (webkit_user_media_permission_is_for_audio_device(media)) return PermissionKind::kMicrophone;
    if (webkit_user_media_permission_is_for_video_device(media)) return PermissionKind::kCamera;
    return PermissionKind::kOther;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::kGeolocation;
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::kDeviceInfo;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::kNotification;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::kClipboard;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) return PermissionKind::kMediaKeySystem;
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::kPointerLock;
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return PermissionKind::kWebsiteDataAccess;
  return PermissionKind::kOther;
}

void handle_permission_requests(WebKitWebView* view) {
  webkit_settings_set_enable_media_stream(webkit_web_view_get_settings(view), TRUE);
  g_signal_connect(
      view, "permission-request",
      G_CALLBACK(+[](WebKitWebView* view, WebKitPermissionRequest* request, gpointer) -> gboolean {
        const char* uri = webkit_web_view_get_uri(view);
        PermissionKind kind = classify_permission_request(request);
        // A view without an address is judged as the empty string, since a string_view must not be
        // built from null.
        if (permission_allowed(kind, uri ? uri : "")) {
          webkit_permission_request_allow(request);
        } else {
          g_message("[permissions] denied a %s request", G_OBJECT_TYPE_NAME(request));
          webkit_permission_request_deny(request);
        }
        // TRUE marks the request as handled, so WebKit's default handling does not run after the
        // decision.
        return TRUE;
      }),
      nullptr);
}

}  // namespace mavoli
