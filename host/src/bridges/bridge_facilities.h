// The bridges as host facilities. make_http_bridge_facility, make_shell_open_facility and
// make_notifications_facility (declared in external_facilities.h) are defined with them; the
// two below are extra and are registered after the notifications facility.
#pragma once

#include <memory>

#include "facility.h"

namespace mavoli {

// Saves the page's downloads into the download folder and notifies when one is done.
std::unique_ptr<Facility> make_downloads_facility();
// Camera and location for the embedded interface; every other web permission request denied.
std::unique_ptr<Facility> make_web_permissions_facility();

}  // namespace mavoli
