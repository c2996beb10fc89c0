/*
 * Reads facts about other processes from the text files in /proc and builds a sampler on them. A
 * process can exit between two reads, so failures come back as nullopt, an empty string or a
 * skipped entry. The sampler's thread repeats the memory read and shares two atomics with its
 * owner: the run flag and the highest sum.
 */
#include "process_memory.h"

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// strtoull skips the blanks after the colon and stops before the unit, so the sample line gives
// 123456 * 1024 = 126418944 bytes.
uint64_t kilobytes_field(const std::string& line) {
  // "VmRSS:\t  123456 kB"
  return std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10) * 1024;
}

}  // namespace

std::optional<MemoryFigures> read_memory(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  if (!status) return std::nullopt;
  MemoryFigures figures;
  bool seen_rss = false;
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      figures.rss_bytes = kilobytes_field(line);
      seen_rss = true;
    } else if (line.rfind("VmHWM:", 0) == 0) {
      figures.peak_bytes = kilobytes_field(line);
    }
  }
  if (!seen_rss) return std::nullopt;  // a zombie has no memory lines
  return figures;
}

bool reset_peak(pid_t pid) {
  std::ofstream clear_refs("/proc/" + std::to_string(pid) + "/clear_refs");
  if (!clear_refs) return false;
  clear_refs << "5";
  // The write is buffered, so a refusal by the kernel shows in the stream state only after this
  // flush.
  clear_refs.flush();
  return static_cast<bool>(clear_refs);
}

std::string executable_of(pid_t pid) {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : target.string();
}

std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Process directories are numbers throughout; an entry such as "self" parses as 0 and is
    // skipped.
    if (pid <= 0 || *end != '\0') continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    // "pid (comm) state ppid ...": comm may hold spaces and parentheses, so read after the last ')'.
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    // For "12 (a) b) S 7" this leaves " S 7", giving state S and parent 7.
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) children.push_back(static_cast<pid_t>(pid));
  }
  closedir(proc);
  return children;
}

std::optional<pid_t> child_named(pid_t parent, const std::string& name) {
  for (pid_t child : children_of(parent)) {
    if (std::filesystem::path(executable_of(child)).filename() == name) return child;
  }
  return std::nullopt;
}

RssSampler::RssSampler(std::vector<pid_t> pids, int interval_ms)
    : pids_(std::move(pids)), interval_ms_(interval_ms) {
  thread_ = std::thread([this] {
    while (running_.load()) {
      uint64_t sum = 0;
      for (pid_t pid : pids_) {
        // A process that has gone adds nothing to the sum, and sampling goes on with the others.
        if (auto figures = read_memory(pid)) sum += figures->rss_bytes;
      }
      if (sum > peak_sum_.load()) peak_sum_.store(sum);
      std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms_));
    }
  });
}

RssSampler::~RssSampler() {
  stop();
}

// Can block for about one interval while the thread finishes its sleep. A second call, such as the
// destructor's, finds nothing to join and returns the same sum.
uint64_t RssSampler::stop() {
  running_.store(false);
  if (thread_.joinable()) thread_.join();
  return peak_sum_.load();
}

}  // namespace bench
