/*
 * Ties the benchmark to a host that runs under WebDriver. Creating the session comes first,
 * because the process lookup searches the driver's direct children for the host binary. That
 * lookup goes through the /proc helpers of process_memory.h and is a snapshot of the moment it is
 * called. File picking runs on a thread of its own, which the caller receives and has to join.
 */
#include "host_window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "process_memory.h"

namespace bench {

// canonical() resolves links because /proc/PID/exe names the real file; it throws when the binary
// does not exist. A helper process that is not running yet leaves its field empty.
std::optional<HostProcesses> find_host_processes(pid_t driver, const std::string& host_binary) {
  std::string wanted = std::filesystem::canonical(host_binary).string();
  for (pid_t child : children_of(driver)) {
    if (executable_of(child) != wanted) continue;
    HostProcesses found;
    found.host = child;
    found.web = child_named(child, "WebKitWebProcess");
    found.network = child_named(child, "WebKitNetworkProcess");
    return found;
  }
  return std::nullopt;
}

bool open_host_window(WebDriver& driver, const std::string& host_binary, const std::vector<std::string>& args,
                      std::string* error) {
  nlohmann::json browser_options = {{"binary", host_binary}, {"args", args}};
  if (!driver.create_session("mavoli", browser_options, error)) return false;
  if (!driver.set_script_timeout(60 * 60 * 1000, error)) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    // A call that fails counts as not ready and is tried again; whatever it left in *error ends up
    // in the timeout text below.
    auto ready = driver.execute(
        "return location.href.startsWith('app://localhost/') && document.readyState === 'complete' && "
        "typeof window.__MAVOLI__ === 'object'",
        nlohmann::json::array(), 10, error);
    if (ready && ready->is_boolean() && ready->get<bool>()) break;
    if (std::chrono::steady_clock::now() > deadline) {
      *error = "the host window did not load the interface within 30 s: " + *error;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The interface makes its own first requests while it starts; let them finish first.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return true;
}

std::thread pick_in_chooser(const std::string& path) {
  // The path is captured by copy, since the thread outlives this call.
  return std::thread([path] {
    std::string find = "timeout 60 xdotool search --sync --onlyvisible --name 'Choose files' | head -n1";
    std::string window;
    if (FILE* found = popen(find.c_str(), "r")) {
      char line[64];
      if (std::fgets(line, sizeof line, found)) window = line;
      pclose(found);
    }
    while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
    // No window id came back, for instance after the 60 s limit, so the thread ends without
    // sending keys.
    if (window.empty()) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::string keys = "xdotool windowfocus --sync " + window + " && xdotool key --clearmodifiers ctrl+l && " +
                       "xdotool type --delay 20 '" + path + "' && sleep 0.5 && xdotool key Return";
    if (std::system(keys.c_str()) != 0) std::fprintf(stderr, "bench: xdotool could not pick the file\n");
  });
}

}  // namespace bench
