// Single instance on the per-user session bus.
//
// The first copy owns "<identifier>.SingleInstance" and serves Activate(as argv, s cwd) -> i there.
// A later copy finds the name taken, sends its complete command line and working directory to the
// owner, and ends with status 0 without opening any window (also when sending fails). Only callers
// running as the same user are served. Without a session bus every copy runs as the only one and
// says so on standard error. Automation runs skip all of this unless --single-instance is given.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "facility.h"
#include "glib_handles.h"

namespace mavoli {

std::string single_instance_bus_name(std::string_view app_identifier);
std::string single_instance_object_path(std::string_view app_identifier);

class SingleInstanceFacility : public Facility {
 public:
  using SecondLaunchHandler =
      std::function<void(HostApp& app, const std::vector<std::string>& argv, const std::string& cwd)>;

  explicit SingleInstanceFacility(SecondLaunchHandler handler) : handler_(std::move(handler)) {}
  ~SingleInstanceFacility() override;

  std::string_view name() const override { return "single instance"; }
  Expected<StartUp> install(HostApp& app) override;
  void before_exit(HostApp& app) override;

 private:
  struct Activation;
  static void on_method_call(GDBusConnection*, const char* sender, const char* object_path,
                             const char* interface_name, const char* method_name, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer facility);
  static void on_caller_user(GObject* connection, GAsyncResult* result, gpointer activation);
  void hand_over_to_running_copy(const HostApp& app);
  void release();

  SecondLaunchHandler handler_;
  HostApp* app_ = nullptr;
  GObjectPtr<GDBusConnection> connection_;
  std::string bus_name_;
  std::string object_path_;
  unsigned registration_ = 0;
  bool owns_name_ = false;
  // Answers to the caller check may arrive after this facility is gone; they hold a weak copy.
  std::shared_ptr<SingleInstanceFacility*> self_ = std::make_shared<SingleInstanceFacility*>(this);
};

}  // namespace mavoli
