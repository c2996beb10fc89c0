/*
 * Ends or restarts the program on request from the interface. Both commands answer first and then
 * ask the host to exit; restart also passes a callback that spawns the new copy from the saved
 * command line.
 */
#include "process_control.h"

#include <glib.h>

#include <limits>

#include "command_arguments.h"
#include "diagnostics.h"
#include "host_app.h"

namespace mavoli {

std::string restart_executable(const char* appimage_variable, std::string_view running_executable) {
  if (appimage_variable && *appimage_variable) return appimage_variable;
  constexpr std::string_view kDeleted = " (deleted)";
  // "/opt/app/host (deleted)" becomes "/opt/app/host", the path where the replacement file lies.
  if (running_executable.ends_with(kDeleted)) running_executable.remove_suffix(kDeleted.size());
  return std::string(running_executable);
}

Status start_new_copy(const std::vector<std::string>& argv) {
  g_autoptr(GError) error = nullptr;
  std::string path;
  const char* appimage = g_getenv("APPIMAGE");
  if (appimage && *appimage) {
    path = restart_executable(appimage, "");
  } else {
    // The link is read at restart time, so it reflects a file replaced while the program was
    // running.
    g_autofree char* executable = g_file_read_link("/proc/self/exe", &error);
    if (!executable) return Failure{std::string("cannot find this program's executable: ") + error->message};
    path = restart_executable(nullptr, executable);
  }

  std::vector<char*> spawn_argv;
  // The executable takes the place of argv[0], and copying starts at index 1. The pointers borrow
  // from `path` and `argv`, which must outlive the spawn call; the null ends the list.
  spawn_argv.push_back(path.data());
  for (size_t i = 1; i < argv.size(); ++i) spawn_argv.push_back(const_cast<char*>(argv[i].c_str()));
  spawn_argv.push_back(nullptr);
  // The default flags do not search PATH, so argv[0] has to be a usable path.
  if (!g_spawn_async(nullptr, spawn_argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr,
                     &error)) {
    return Failure{std::string("cannot start a new copy: ") + error->message};
  }
  return {};
}

Expected<StartUp> ProcessControlFacility::install(HostApp& app) {
  HostApp* host = &app;
  app.router().add(
      "process.exit", [host](const CallerInfo&, const nlohmann::json& args, CommandReplyPtr reply) {
        int code = 0;
        // A missing or null `code` leaves the exit code at 0.
        if (auto given = args.find("code"); given != args.end() && !given->is_null()) {
          // The range is that of int, so the cast below cannot lose anything.
          auto number = whole_number_in(*given, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
          if (!number) return reply->reject("exit code must be an integer");
          code = static_cast<int>(*number);
        }
        reply->resolve(nullptr);
        host->request_exit(code);
      });
  app.router().add("process.restart",
                   [host](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
                     reply->resolve(nullptr);
                     // Copied, and captured by value below, so the callback does not depend on
                     // this handler's locals.
                     std::vector<std::string> argv = host->options().argv;
                     // The new copy starts only after the clean-up, when this one has released the
                     // single-instance name and written its state.
                     host->request_exit(0, [argv] {
                       if (Status started = start_new_copy(argv); !started)
                         log_line("restart failed: " + started.error());
                     });
                   });
  return StartUp::kContinue;
}

}  // namespace mavoli
