// Process control for the interface: exit and restart, both through the normal exit clean-up (the
// window state is written).
//
// process.exit {code}  -> ends the program with `code` (default 0)
// process.restart {}   -> starts a new copy with the same command line, then ends this one
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "facility.h"

namespace mavoli {

class ProcessControlFacility : public Facility {
 public:
  std::string_view name() const override { return "process control"; }
  Expected<StartUp> install(HostApp& app) override;
};

// The program a restart starts. From an AppImage ($APPIMAGE set and not empty) that is the AppImage
// file: /proc/self/exe points into its mount, which goes away with this process and, after an
// update, holds the old release. Otherwise this program's executable as /proc/self/exe names it,
// without the " (deleted)" the kernel adds once an update has replaced the file.
std::string restart_executable(const char* appimage_variable, std::string_view running_executable);

// Starts `argv` again as a new process running restart_executable() (so a relative or replaced
// argv[0] does not matter).
Status start_new_copy(const std::vector<std::string>& argv);

}  // namespace mavoli
