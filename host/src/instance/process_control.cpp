#include "process_control.h"

#include <glib.h>

#include <limits>

#include "diagnostics.h"
#include "host_app.h"

namespace mavoli {

Status start_new_copy(const std::vector<std::string>& argv) {
  g_autoptr(GError) error = nullptr;
  g_autofree char* executable = g_file_read_link("/proc/self/exe", &error);
  if (!executable) return Failure{std::string("cannot find this program's executable: ") + error->message};
  // An update may have replaced the file; the kernel then reports the old one as "(deleted)".
  std::string path = executable;
  constexpr std::string_view kDeleted = " (deleted)";
  if (path.ends_with(kDeleted)) path.erase(path.size() - kDeleted.size());

  std::vector<char*> spawn_argv;
  spawn_argv.push_back(path.data());
  for (size_t i = 1; i < argv.size(); ++i) spawn_argv.push_back(const_cast<char*>(argv[i].c_str()));
  spawn_argv.push_back(nullptr);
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
        if (auto given = args.find("code"); given != args.end() && !given->is_null()) {
          if (!given->is_number_integer() || given->get<int64_t>() < std::numeric_limits<int>::min() ||
              given->get<int64_t>() > std::numeric_limits<int>::max()) {
            return reply->reject("exit code must be an integer");
          }
          code = given->get<int>();
        }
        reply->resolve(nullptr);
        host->request_exit(code);
      });
  app.router().add("process.restart",
                   [host](const CallerInfo&, const nlohmann::json&, CommandReplyPtr reply) {
                     reply->resolve(nullptr);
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
