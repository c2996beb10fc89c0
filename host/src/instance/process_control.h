// Process control for the interface: exit and restart, both through the normal exit clean-up (the
// window state is written).
//
// process.exit {code}  -> ends the program with `code` (default 0)
// process.restart {}   -> starts a new copy with the same command line, then ends this one
#pragma once

#include <string>
#include <vector>

#include "facility.h"

namespace mavoli {

class ProcessControlFacility : public Facility {
 public:
  std::string_view name() const override { return "process control"; }
  Expected<StartUp> install(HostApp& app) override;
};

// Starts `argv` again as a new process running this program's executable (found through
// /proc/self/exe, so a relative or replaced argv[0] does not matter).
Status start_new_copy(const std::vector<std::string>& argv);

}  // namespace mavoli
