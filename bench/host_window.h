// The host under WebDriver, as the benchmarks that drive it need it: opening its window on the
// embedded interface, finding its process and WebKit's helpers, and picking a file in its file
// chooser the way a person would (xdotool types the path into the dialog).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "webdriver_client.h"

namespace bench {

// The host the driver launched, and WebKit's helper processes under it.
struct HostProcesses {
  pid_t host = 0;
  std::optional<pid_t> web;
  std::optional<pid_t> network;
};

std::optional<HostProcesses> find_host_processes(pid_t driver, const std::string& host_binary);

// Starts a session with the host and `args`, and waits until the interface is loaded with the
// bridge object in place (then two more seconds, for the interface's own first requests).
bool open_host_window(WebDriver& driver, const std::string& host_binary, const std::vector<std::string>& args,
                      std::string* error);

// Picks `path` in the host's file chooser once it shows: focus the dialog, open the location
// entry, type the path, accept. Runs beside the page script that waits for the choice.
std::thread pick_in_chooser(const std::string& path);

}  // namespace bench
