// The bridges as host facilities. make_shell_open_facility and make_notifications_facility
// (declared in external_facilities.h) are defined with them; the three at the end are extra and
// are registered after the notifications facility.
#pragma once

#include <memory>

#include "facility.h"
#include "file_handles.h"
#include "http_scope.h"
#include "permissions.h"

namespace mavoli {

// The HTTP bridge and its cookie store. It answers who owns a request or body id; the command
// policy that asks is installed by the application, not by this facility.
class HttpBridgeFacility : public Facility {
 public:
  // Null before install and after the exit clean-up.
  virtual std::shared_ptr<const HttpHandleOwners> handle_owners() const = 0;
};
// Requests may upload files the user chose, looked up in `files` (filled by the file chooser).
std::unique_ptr<HttpBridgeFacility> make_http_bridge_facility(HttpScope scope, std::shared_ptr<FileHandles> files);

// Saves the page's downloads into the download folder and notifies when one is done; also the
// http.download command (saved_downloads.h). Registered after the HTTP bridge and notifications.
std::unique_ptr<Facility> make_downloads_facility();
// Camera and location for the embedded interface; every other web permission request denied.
std::unique_ptr<Facility> make_web_permissions_facility();

}  // namespace mavoli
