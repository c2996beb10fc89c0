#include "engine_processes.h"

#include <glib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace mavoli {
namespace {

struct ProcessStat {
  char state = 0;
  pid_t parent = 0;
};

// Reads the state letter and the parent from /proc/PID/stat; nullopt when there is no such process.
std::optional<ProcessStat> read_stat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!file || !std::getline(file, line)) return std::nullopt;
  // The command name may hold spaces and parentheses: the fields after it follow the last ")".
  size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(name_end + 1));
  ProcessStat stat;
  if (!(rest >> stat.state >> stat.parent)) return std::nullopt;
  return stat;
}

bool still_our_running_child(pid_t pid) {
  std::optional<ProcessStat> stat = read_stat(pid);
  // A zombie has ended: its files are closed, only its exit status waits to be collected.
  return stat && stat->state != 'Z' && stat->state != 'X' && stat->parent == getpid();
}

bool is_engine_helper(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  return file && std::getline(file, name) && name.starts_with("WebKit");
}

}  // namespace

std::vector<pid_t> engine_helper_ids() {
  std::vector<pid_t> children;
  std::error_code error;
  // Each thread has its own list of the children it started.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream list(task.path() / "children");
    pid_t pid = 0;
    while (list >> pid) {
      if (still_our_running_child(pid) && is_engine_helper(pid)) children.push_back(pid);
    }
  }
  return children;
}

bool wait_for_processes_to_end(const std::vector<pid_t>& pids, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    bool any_running = false;
    for (pid_t pid : pids) any_running = any_running || still_our_running_child(pid);
    if (!any_running) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(10'000);
  }
}

}  // namespace mavoli
