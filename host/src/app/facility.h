// A native facility of the host (HTTP bridge, shell open, window state, notifications, single
// instance, deep links, process control, self-updater). The application calls each registered
// facility at fixed points of its life; all calls happen on the main thread.
#pragma once

#include <string_view>

#include "expected.h"

namespace mavoli {

class HostApp;
struct HostWindow;

enum class StartUp {
  kContinue,
  kStop,  // end the process with status 0 after the exit clean-up, before any window exists
};

class Facility {
 public:
  virtual ~Facility() = default;

  virtual std::string_view name() const = 0;

  // Once, in registration order, after the generated context exists and before the display is
  // opened or any window is created: register commands, load files, claim bus names. A failure
  // stops start-up ("running the application failed").
  virtual Expected<StartUp> install(HostApp& app) = 0;

  // A window and its web view exist; the page is not loaded and the window not shown yet.
  virtual void window_created(HostApp&, HostWindow&) {}
  // A window is about to be destroyed; it is still fully usable.
  virtual void window_closing(HostApp&, HostWindow&) {}
  // Exit clean-up, in reverse registration order, while every open window still exists.
  virtual void before_exit(HostApp&) {}
};

}  // namespace mavoli
