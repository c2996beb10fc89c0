// Reading the memory of other processes from /proc, for the bridge benchmark: resident size now,
// the kernel's peak (VmHWM) and resetting that peak, finding a process's children, and a sampler
// that follows the sum of several processes' resident sizes over time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct MemoryFigures {
  uint64_t rss_bytes = 0;   // VmRSS
  uint64_t peak_bytes = 0;  // VmHWM: the highest VmRSS since start or since the last reset
};

std::optional<MemoryFigures> read_memory(pid_t pid);

// Starts a new peak measurement: the kernel sets VmHWM back to the current VmRSS
// (writing "5" to /proc/PID/clear_refs). False when the kernel or permissions refuse it.
bool reset_peak(pid_t pid);

// The resolved executable of a process, or "" when it is gone or not readable.
std::string executable_of(pid_t pid);

std::vector<pid_t> children_of(pid_t parent);

// The first child of `parent` whose executable's file name is `name`.
std::optional<pid_t> child_named(pid_t parent, const std::string& name);

// Samples the summed VmRSS of a set of processes every `interval_ms` on its own thread and keeps
// the highest sum seen. The per-process VmHWM is exact; this sum shows how much the processes
// held at the same moment.
class RssSampler {
 public:
  RssSampler(std::vector<pid_t> pids, int interval_ms);
  ~RssSampler();
  RssSampler(const RssSampler&) = delete;
  RssSampler& operator=(const RssSampler&) = delete;

  // Stops sampling and returns the highest summed resident size seen.
  uint64_t stop();

 private:
  std::vector<pid_t> pids_;
  int interval_ms_;
  std::atomic<bool> running_{true};
  std::atomic<uint64_t> peak_sum_{0};
  std::thread thread_;
};

}  // namespace bench
