// Storage benchmark: files chosen in the host's file chooser stored in the local service through
// the real host, the way the interface stores them.
//
//   1. a multipart upload of a large sparse file (default 5 GiB) in 100 MiB parts, each part sent
//      by the host straight from disk as a byte range of the chosen file: throughput, and the
//      resident memory of the host and of WebKit's web process before, at the peak and after
//   2. one file (default 450 MB) stored in one request (a form whose file part the host streams
//      from disk): throughput, and how much the host and the web process grew, as a multiple of the
//      file (goal: under 0.1x)
// Beside each: the longest round trip of a command made meanwhile, and how many progress events
// the host sent the page. Figures are printed, never judged; a failed upload makes the exit status
// non-zero. MB = 10^6 bytes, MiB = 2^20 bytes, GiB = 2^30 bytes.
//
// Usage: bench-storage --host PATH --service URL --ca PEM --work-dir DIR --email E --password P
//                      [--driver PATH] [--multipart-gib N] [--single-mb N]
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host_window.h"
#include "process_memory.h"
#include "storage_page_scripts.h"
#include "webdriver_client.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr double kMB = 1e6;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr uint64_t kPartSize = 100ull * 1024 * 1024;

struct Options {
  std::string host;
  std::string service;
  std::string ca;
  std::string work_dir;
  std::string email;
  std::string password;
  std::string driver = "/usr/bin/WebKitWebDriver";
  int multipart_gib = 5;
  int single_mb = 450;
};

struct BenchFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message) {
  throw BenchFailure(message);
}

volatile sig_atomic_t driver_group = 0;

void on_termination_signal(int signal_number) {
  if (driver_group > 0) kill(-driver_group, SIGKILL);
  _exit(128 + signal_number);
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) fail("missing value for " + name);
    std::string value = argv[++i];
    auto count = [&] {
      char* end = nullptr;
      long parsed = std::strtol(value.c_str(), &end, 10);
      if (!end || *end || parsed < 0 || parsed > 100000) fail("invalid " + name + ": " + value);
      return static_cast<int>(parsed);
    };
    if (name == "--host") options.host = value;
    else if (name == "--service") options.service = value;
    else if (name == "--ca") options.ca = value;
    else if (name == "--work-dir") options.work_dir = value;
    else if (name == "--email") options.email = value;
    else if (name == "--password") options.password = value;
    else if (name == "--driver") options.driver = value;
    else if (name == "--multipart-gib") options.multipart_gib = count();
    else if (name == "--single-mb") options.single_mb = count();
    else fail("unknown option " + name);
  }
  if (options.host.empty() || options.service.empty() || options.ca.empty() || options.work_dir.empty() ||
      options.email.empty() || options.password.empty()) {
    fail("usage: bench-storage --host PATH --service URL --ca PEM --work-dir DIR --email E --password P "
         "[--driver PATH] [--multipart-gib N] [--single-mb N]");
  }
  return options;
}

std::string mib(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / kMiB);
  return text;
}

std::string load_average() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// A file of `size` bytes that holds none on disk: reading it costs no disk, so the figures are the
// host's and the service's, not the drive's.
void make_sparse_file(const std::string& path, uint64_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) fail("cannot make " + path);
  close(fd);
}

struct Resident {
  const char* label;
  pid_t pid;
  uint64_t before = 0;
};

std::vector<Resident> watched_processes(const bench::HostProcesses& processes) {
  std::vector<Resident> watched{{"host", processes.host}};
  if (processes.web) watched.push_back({"web process", *processes.web});
  for (auto& process : watched) {
    if (auto figures = bench::read_memory(process.pid)) process.before = figures->rss_bytes;
    bench::reset_peak(process.pid);
  }
  return watched;
}

// Runs `script` with the chooser picking `path`, sampling the watched processes meanwhile.
json run_upload(bench::WebDriver& driver, const char* script, const json& args, const std::string& path,
                std::vector<Resident>& watched, uint64_t* peak_sum) {
  std::vector<pid_t> pids;
  for (const auto& process : watched) pids.push_back(process.pid);
  std::thread picker = bench::pick_in_chooser(path);
  bench::RssSampler sampler(pids, 10);
  std::string error;
  auto result = driver.execute_async(std::string(bench::kStoragePrelude) + script, args, 3600, &error);
  *peak_sum = sampler.stop();
  picker.join();
  if (!result || !result->is_object()) return json{{"error", error}, {"stage", "WebDriver"}};
  return *result;
}

// Prints each process before, at its peak (VmHWM) and now; returns the summed growth at the peak.
uint64_t print_memory(const std::vector<Resident>& watched, uint64_t peak_sum, uint64_t size) {
  uint64_t before_sum = 0;
  for (const auto& process : watched) {
    auto now = bench::read_memory(process.pid);
    before_sum += process.before;
    std::printf("  %-12s before %s, peak %s, after %s, peak growth/file %.3fx\n", process.label,
                mib(process.before).c_str(), now ? mib(now->peak_bytes).c_str() : "?",
                now ? mib(now->rss_bytes).c_str() : "?",
                now && now->peak_bytes > process.before
                    ? static_cast<double>(now->peak_bytes - process.before) / static_cast<double>(size)
                    : 0.0);
  }
  uint64_t growth = peak_sum > before_sum ? peak_sum - before_sum : 0;
  std::printf("  host + web process, sampled every 10 ms: before %s, highest %s, growth %s = %.3fx the file\n",
              mib(before_sum).c_str(), mib(peak_sum).c_str(), mib(growth).c_str(),
              static_cast<double>(growth) / static_cast<double>(size));
  return growth;
}

bool report(const char* title, const json& figures, uint64_t size) {
  std::printf("\n== %s\n", title);
  if (figures.contains("error")) {
    std::printf("  FAILED at %s: %s\n", figures.value("stage", "?").c_str(),
                figures["error"].get<std::string>().c_str());
    return false;
  }
  uint64_t stored = figures.value("storedSize", uint64_t{0});
  double seconds = figures.value("ms", 0.0) / 1000.0;
  std::printf("  stored %llu of %llu bytes as document %s in %.1f s: %.1f MB/s\n",
              static_cast<unsigned long long>(stored), static_cast<unsigned long long>(size),
              figures.value("documentId", json("?")).dump().c_str(), seconds,
              seconds > 0 ? static_cast<double>(size) / kMB / seconds : 0.0);
  if (figures.contains("parts")) {
    std::printf("  %d parts of 100 MiB", figures["parts"].get<int>());
    const auto& times = figures["partMs"];
    if (!times.empty()) {
      double slowest = 0, total = 0;
      for (const auto& ms : times) {
        slowest = std::max(slowest, ms.get<double>());
        total += ms.get<double>();
      }
      std::printf(", mean part %.0f ms, slowest %.0f ms", total / static_cast<double>(times.size()), slowest);
    }
    std::printf("\n");
  }
  std::printf("  progress events to the page: %d; longest app.version round trip meanwhile: %.1f ms over %d calls\n",
              figures.value("progressEvents", 0), figures.value("longestCall", 0.0), figures.value("calls", 0));
  if (stored != size) std::printf("  -- the service reports a different size\n");
  return stored == size;
}

int run(const Options& options) {
  std::filesystem::create_directories(options.work_dir);
  std::printf("Storage benchmark: %d cores, load average at start %s\n",
              static_cast<int>(std::thread::hardware_concurrency()), load_average().c_str());
  std::fflush(stdout);

  std::string error;
  auto driver = bench::WebDriver::start(options.driver, options.work_dir + "/webdriver.log", &error);
  if (!driver) fail(error);
  driver_group = driver->pid();
  if (!bench::open_host_window(*driver, options.host,
                               {"--automation", "--data-dir", options.work_dir + "/host-data", "--service-url",
                                options.service, "--extra-ca", options.ca},
                               &error)) {
    fail(error);
  }
  auto processes = bench::find_host_processes(driver->pid(), options.host);
  if (!processes) fail("the host launched by the WebDriver was not found among its children");

  auto signed_in = driver->execute_async(std::string(bench::kStoragePrelude) + bench::kSignIn,
                                         json::array({options.service, options.email, options.password}), 60, &error);
  if (!signed_in || !signed_in->value("ok", false)) {
    fail("sign-in failed: " + (signed_in ? signed_in->dump() : error));
  }

  bool ok = true;
  if (options.multipart_gib > 0) {
    uint64_t size = static_cast<uint64_t>(options.multipart_gib) << 30;
    std::string path = options.work_dir + "/multipart-" + std::to_string(options.multipart_gib) + "GiB.bin";
    make_sparse_file(path, size);
    auto watched = watched_processes(*processes);
    uint64_t peak_sum = 0;
    json figures = run_upload(*driver, bench::kMultipartUpload, json::array({options.service, kPartSize}), path,
                              watched, &peak_sum);
    std::filesystem::remove(path);
    char title[160];
    std::snprintf(title, sizeof title, "Multipart: %d GiB sparse file (%llu bytes) in 100 MiB parts, each a byte range from disk",
                  options.multipart_gib, static_cast<unsigned long long>(size));
    ok = report(title, figures, size) && ok;
    print_memory(watched, peak_sum, size);
  }
  if (options.single_mb > 0) {
    uint64_t size = static_cast<uint64_t>(options.single_mb) * 1000000;
    std::string path = options.work_dir + "/single-" + std::to_string(options.single_mb) + "MB.bin";
    make_sparse_file(path, size);
    auto watched = watched_processes(*processes);
    uint64_t peak_sum = 0;
    json figures = run_upload(*driver, bench::kSingleUpload, json::array({options.service}), path, watched, &peak_sum);
    std::filesystem::remove(path);
    char title[160];
    std::snprintf(title, sizeof title, "One request: %d MB chosen file stored as a form, its file part streamed from disk",
                  options.single_mb);
    ok = report(title, figures, size) && ok;
    uint64_t growth = print_memory(watched, peak_sum, size);
    std::printf("  goal: host + web process grow by less than 0.1x the file: %s\n",
                static_cast<double>(growth) < 0.1 * static_cast<double>(size) ? "met" : "NOT met");
  }
  std::fflush(stdout);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGTERM, on_termination_signal);
  signal(SIGINT, on_termination_signal);
  try {
    return run(parse_options(argc, argv));
  } catch (const BenchFailure& failure) {
    std::fprintf(stderr, "bench-storage: %s\n", failure.what());
    return 1;
  }
}
