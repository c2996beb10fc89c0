// Facilities built in other parts of the host: shell open and notifications (the bridge sources,
// bridge_facilities.cpp; the HTTP bridge is declared in bridge_facilities.h) and the self-updater (updater_facility.cpp). Start-up
// creates them through these factories so it can register them in its fixed order.
#pragma once

#include <memory>

#include "facility.h"

namespace mavoli {

std::unique_ptr<Facility> make_shell_open_facility();
std::unique_ptr<Facility> make_notifications_facility();
// Built inside the set-up step, after the windows exist.
std::unique_ptr<Facility> make_updater_facility();

}  // namespace mavoli
