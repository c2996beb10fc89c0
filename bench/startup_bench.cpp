// Start-up benchmark: launches the host and a bare WebKitGTK window several times each and times,
// from the moment before exec, the first stderr line carrying each milestone marker:
//   "bench: shell-loaded"  the main web view finished loading the page shell
//   "[layout] mounted"     the interface's root layout mounted (host only; a page console line,
//                          which the host copies to stderr)
// The host prints them only with MAVOLI_BENCH=1 in its environment, which this driver sets; the
// bare window always prints its one marker. Each program gets one unmeasured warm-up run on its
// own data folder, so the measured runs start warm, like a user's second start of the day. The
// figures are printed; nothing is asserted.
//
// Usage: bench-startup --host PATH --bare PATH [--runs N] [--timeout-ms MS] [--host-marker NAME=TEXT]...
//   --host-marker replaces the host's milestones, e.g. to time another line the host prints.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

struct Milestone {
  std::string name;
  std::string marker;
};

struct Subject {
  std::string label;
  std::string binary;
  std::vector<Milestone> milestones;
};

struct Options {
  std::string host;
  std::string bare;
  int runs = 7;
  int timeout_ms = 30000;
  std::vector<Milestone> host_milestones;  // replaces the default host milestones when given
};

// Owns a temporary folder for the length of the benchmark.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mavoli-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Ends the launched program together with the helper processes it spawned (they share its
// process group), and reaps it, so the next run never meets a survivor holding the bus name.
void stop_process_group(pid_t pid) {
  kill(-pid, SIGTERM);
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      kill(-pid, SIGKILL);  // helpers that outlived the leader
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// One launch: the elapsed time to each milestone's first marker line, absent when it never came.
std::map<std::string, double> time_one_launch(const Subject& subject, const std::string& data_dir,
                                              int timeout_ms) {
  std::map<std::string, double> seen;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    std::perror("bench-startup: pipe");
    return seen;
  }
  auto started = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench-startup: fork");
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return seen;
  }
  if (pid == 0) {
    setpgid(0, 0);
    dup2(pipe_fds[1], STDERR_FILENO);
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
    setenv("MAVOLI_BENCH", "1", 1);
    execl(subject.binary.c_str(), subject.binary.c_str(), "--data-dir", data_dir.c_str(), nullptr);
    _exit(127);
  }
  setpgid(pid, pid);
  close(pipe_fds[1]);

  std::string pending;
  auto deadline = started + std::chrono::milliseconds(timeout_ms);
  while (seen.size() < subject.milestones.size()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd pfd{pipe_fds[0], POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left)) <= 0) break;
    char chunk[4096];
    ssize_t n = read(pipe_fds[0], chunk, sizeof chunk);
    if (n <= 0) break;  // the program ended or closed stderr
    auto now = Clock::now();
    pending.append(chunk, static_cast<size_t>(n));
    for (size_t eol; (eol = pending.find('\n')) != std::string::npos; pending.erase(0, eol + 1)) {
      std::string_view line(pending.data(), eol);
      for (const auto& milestone : subject.milestones) {
        if (!seen.contains(milestone.name) && line.find(milestone.marker) != std::string_view::npos)
          seen[milestone.name] = Millis(now - started).count();
      }
    }
  }
  close(pipe_fds[0]);
  stop_process_group(pid);
  return seen;
}

std::optional<double> median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  std::sort(values.begin(), values.end());
  size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

using Samples = std::map<std::string, std::vector<double>>;

void record_run(const Subject& subject, int run, const std::map<std::string, double>& seen,
                Samples& samples) {
  std::printf("%-6s run %d:", subject.label.c_str(), run);
  for (const auto& milestone : subject.milestones) {
    if (auto it = seen.find(milestone.name); it != seen.end()) {
      samples[milestone.name].push_back(it->second);
      std::printf("  %s %.0f ms", milestone.name.c_str(), it->second);
    } else {
      std::printf("  %s -", milestone.name.c_str());
    }
  }
  std::printf("\n");
}

// Runs alternate between the subjects so that drift in the machine's load hits both alike. The
// pause lets the bus notice that the previous copy is gone before the next one claims its name.
std::vector<Samples> measure(const std::vector<Subject>& subjects, const Options& options) {
  std::vector<TempDir> data_dirs(subjects.size());
  std::vector<Samples> samples(subjects.size());
  auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
  for (size_t i = 0; i < subjects.size(); ++i) {
    time_one_launch(subjects[i], data_dirs[i].path(), options.timeout_ms);  // warm-up, not counted
    pause();
  }
  for (int run = 1; run <= options.runs; ++run) {
    for (size_t i = 0; i < subjects.size(); ++i) {
      record_run(subjects[i], run, time_one_launch(subjects[i], data_dirs[i].path(), options.timeout_ms),
                 samples[i]);
      pause();
    }
  }
  return samples;
}

void print_summary(const Subject& subject, const Samples& samples, int runs) {
  for (const auto& milestone : subject.milestones) {
    auto it = samples.find(milestone.name);
    auto mid = it == samples.end() ? std::nullopt : median(it->second);
    if (!mid) {
      std::printf("%-6s exec -> %-18s not reported in any run (no \"%s\" line on stderr)\n",
                  subject.label.c_str(), milestone.name.c_str(), milestone.marker.c_str());
      continue;
    }
    auto [lo, hi] = std::minmax_element(it->second.begin(), it->second.end());
    std::printf("%-6s exec -> %-18s median %7.1f ms  min %7.1f  max %7.1f  (%zu/%d runs)\n",
                subject.label.c_str(), milestone.name.c_str(), *mid, *lo, *hi, it->second.size(), runs);
  }
}

std::optional<double> median_of(const Samples& samples, const std::string& name) {
  auto it = samples.find(name);
  return it == samples.end() ? std::nullopt : median(it->second);
}

void print_ratio(const char* what, std::optional<double> ours, std::optional<double> bare) {
  if (ours && bare && *bare > 0)
    std::printf("ratio %-40s %.2f\n", what, *ours / *bare);
  else
    std::printf("ratio %-40s n/a\n", what);
}

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--host" && value)
      options.host = argv[++i];
    else if (arg == "--bare" && value)
      options.bare = argv[++i];
    else if (arg == "--runs" && value)
      options.runs = std::atoi(argv[++i]);
    else if (arg == "--timeout-ms" && value)
      options.timeout_ms = std::atoi(argv[++i]);
    else if (arg == "--host-marker" && value && std::strchr(value, '=') && value[0] != '=') {
      std::string marker = argv[++i];
      size_t eq = marker.find('=');
      options.host_milestones.push_back({marker.substr(0, eq), marker.substr(eq + 1)});
    } else {
      std::fprintf(stderr, "bench-startup: unknown or incomplete argument %s\n", arg.c_str());
      return false;
    }
  }
  if (options.host.empty() || options.bare.empty() || options.runs < 1 || options.timeout_ms < 1) {
    std::fprintf(stderr,
                 "usage: bench-startup --host PATH --bare PATH [--runs N>=1] [--timeout-ms MS] "
                 "[--host-marker NAME=TEXT]...\n");
    return false;
  }
  for (const auto* binary : {&options.host, &options.bare}) {
    if (access(binary->c_str(), X_OK) != 0) {
      std::fprintf(stderr, "bench-startup: %s is not an executable file\n", binary->c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) return 2;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  Subject bare{"bare", options.bare, {{"shell-loaded", "bench: shell-loaded"}}};
  Subject host{
      "mavoli", options.host, {{"shell-loaded", "bench: shell-loaded"}, {"mounted", "[layout] mounted"}}};
  if (!options.host_milestones.empty()) host.milestones = options.host_milestones;

  std::printf("start-up, %d measured runs each after one warm-up run, warm data folders\n", options.runs);
  auto samples = measure({bare, host}, options);
  const Samples& bare_samples = samples[0];
  const Samples& host_samples = samples[1];
  print_summary(bare, bare_samples, options.runs);
  print_summary(host, host_samples, options.runs);
  auto bare_loaded = median_of(bare_samples, "shell-loaded");
  for (const auto& milestone : host.milestones) {
    print_ratio((milestone.name + " mavoli / bare shell-loaded").c_str(),
                median_of(host_samples, milestone.name), bare_loaded);
  }
  return 0;
}
