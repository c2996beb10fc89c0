// Start-up milestones for the start-up benchmark: with MAVOLI_BENCH=1 in the environment, the host
// prints "bench: shell-loaded" on standard error when the main window has finished loading the page
// shell (the interface prints "[layout] mounted" itself, through the page console). Without the
// variable it does nothing.
#pragma once

#include <memory>

#include "facility.h"

namespace mavoli {

std::unique_ptr<Facility> make_startup_marks_facility();

}  // namespace mavoli
