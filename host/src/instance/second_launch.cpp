#include "second_launch.h"

#include "deep_link.h"
#include "host_app.h"
#include "window_control.h"

namespace mavoli {

std::vector<std::string> deep_link_event_arguments(const std::vector<std::string>& argv,
                                                   std::string_view link_prefix) {
  std::vector<std::string> links;
  for (const std::string& arg : argv) {
    if (arg.size() >= link_prefix.size() && std::string_view(arg).starts_with(link_prefix))
      links.push_back(arg);
  }
  return links;
}

void handle_second_launch(HostApp& app, const std::vector<std::string>& argv, const std::string& cwd) {
  // The other launch's --data-dir and the like are not launch arguments; if its command line does
  // not even parse, every argument is taken as given.
  std::vector<std::string> launch_argv = argv;
  if (auto parsed = parse_host_options(argv, std::nullopt, cwd)) launch_argv = parsed->launch_argv();

  if (auto* deep_links = app.find_facility<DeepLinkFacility>()) deep_links->handle_launch(app, launch_argv);
  request_show_and_focus(app, "main");
  std::string prefix = app.config().deep_link_scheme + "://";
  for (const std::string& link : deep_link_event_arguments(launch_argv, prefix)) {
    app.emit_event(std::nullopt, kDeepLinkReceivedEvent, link);
  }
}

}  // namespace mavoli
