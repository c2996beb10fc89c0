// HTTP bridge benchmark: the same requests made by a page through the host's HTTP bridge and by
// libsoup straight from C++, against one local HTTPS server (see https_sink.h).
//
//   1. small requests: per-request time, median and p95, and the ratio bridge / direct
//   2. a large download: throughput in MB/s each way, and the ratio
//   3. a large request body: the peak resident memory of the host and of WebKit's web process
//      while the page sends it, against the body size (and libsoup's own figure for the same body)
//
// Each is measured for both ways through the host: the commands (http.fetch ...) and the one
// round trip through the host's scheme (tickets + app://localhost/__bridge/fetch/). Besides:
//   - the page's intake floor: the same download as a plain fetch from a custom scheme in a bare
//     WebKit window (bench-bare-webkit --intake-mb), run in the same session;
//   - a file chosen in the host's file chooser (the benchmark types its path into the dialog with
//     xdotool) and uploaded by handle from disk: speed against libsoup, memory growth of the host
//     and the web process against the file size;
//   - the longest round trip of a command made while a large body moves.
// Goals printed next to the ratios: small request within 2.5x libsoup; page-bound download at least
// 0.9x the intake floor; chosen-file upload at least 0.7x libsoup with growth under 0.1x the file;
// no command waiting 100 ms or more.
//
// The bridge side is the real path: WebKitWebDriver launches the host with --automation, and
// scripts in its main window call window.__MAVOLI__.invoke('http.fetch' ...) and time themselves
// with performance.now(). Figures are printed and no time is ever judged; a transfer that fails or
// delivers wrong bytes is reported and makes the exit status non-zero. MB means 10^6 bytes.
//
// Usage: bench-bridge --host PATH --cert PEM --key PEM --ca PEM --work-dir DIR [options]
//   --driver PATH        WebKitWebDriver (default /usr/bin/WebKitWebDriver)
//   --samples N          small-request samples per side (default 100)
//   --batch N            consecutive requests timed together as one sample (default 10): the
//                        page's clock moves in whole milliseconds here, so a sample is the mean
//                        of a batch, on both sides alike
//   --warmup N           untimed small requests first, per side (default 30)
//   --rounds N           the sides take turns N times for the small requests (default 5)
//   --download-mb N      download size (default 100)   --download-runs N (default 3)
//   --upload-mb N        size of the body made in the page (default 400; 0 skips it)
//   --chosen-mb N        size of the file uploaded by handle (default 400; 0 skips it)
//   --bare PATH          bench-bare-webkit, for the intake floor (skipped when not given)
#include <glib.h>
#include <libsoup/soup.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_pattern.h"
#include "bridge_page_scripts.h"
#include "host_window.h"
#include "https_sink.h"
#include "process_memory.h"
#include "soup_direct.h"
#include "webdriver_client.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

constexpr double kMB = 1e6;
constexpr double kMiB = 1024.0 * 1024.0;

struct Options {
  std::string host;
  std::string cert;
  std::string key;
  std::string ca;
  std::string work_dir;
  std::string driver = "/usr/bin/WebKitWebDriver";
  int samples = 100;
  int batch = 10;
  int warmup = 30;
  int rounds = 5;
  int download_mb = 100;
  int download_runs = 3;
  int upload_mb = 400;
  int chosen_mb = 400;
  std::string bare;
};

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(
      stderr,
      "bench-bridge: %s\nusage: bench-bridge --host PATH --cert PEM --key PEM --ca PEM --work-dir DIR "
      "[--driver PATH] [--samples N] [--batch N] [--warmup N] [--rounds N] [--download-mb N] "
      "[--download-runs N] "
      "[--upload-mb N] [--chosen-mb N] [--bare PATH]\n",
      message.c_str());
  std::exit(2);
}

int count_option(const std::string& name, const char* text, int minimum) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || value < minimum || value > 100000)
    usage_error(name + " needs a whole number from " + std::to_string(minimum));
  return static_cast<int>(value);
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) usage_error(name + " needs a value");
    const char* value = argv[++i];
    if (name == "--host")
      options.host = value;
    else if (name == "--cert")
      options.cert = value;
    else if (name == "--key")
      options.key = value;
    else if (name == "--ca")
      options.ca = value;
    else if (name == "--work-dir")
      options.work_dir = value;
    else if (name == "--driver")
      options.driver = value;
    else if (name == "--samples")
      options.samples = count_option(name, value, 1);
    else if (name == "--batch")
      options.batch = count_option(name, value, 1);
    else if (name == "--rounds")
      options.rounds = count_option(name, value, 1);
    else if (name == "--warmup")
      options.warmup = count_option(name, value, 0);
    else if (name == "--download-mb")
      options.download_mb = count_option(name, value, 1);
    else if (name == "--download-runs")
      options.download_runs = count_option(name, value, 1);
    else if (name == "--upload-mb")
      options.upload_mb = count_option(name, value, 0);
    else if (name == "--chosen-mb")
      options.chosen_mb = count_option(name, value, 0);
    else if (name == "--bare")
      options.bare = value;
    else
      usage_error("unknown option " + name);
  }
  if (options.host.empty() || options.cert.empty() || options.key.empty() || options.ca.empty() ||
      options.work_dir.empty()) {
    usage_error("--host, --cert, --key, --ca and --work-dir are required");
  }
  options.rounds = std::min(options.rounds, options.samples);
  for (std::string* path : {&options.host, &options.cert, &options.key, &options.ca, &options.work_dir}) {
    *path = std::filesystem::absolute(*path).string();
  }
  return options;
}

// Thrown on any failure, so the WebDriver (and the host it launched) is ended on the way out.
struct BenchFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& message) {
  throw BenchFailure(message);
}

// The driver's process group, for the signal handler: a benchmark stopped by its time limit must
// not leave the host running.
volatile sig_atomic_t driver_group = 0;

void on_termination_signal(int signal_number) {
  if (driver_group > 0) kill(-driver_group, SIGKILL);
  _exit(128 + signal_number);
}

uint64_t received_count(const std::string& answer) {
  json parsed = json::parse(answer, nullptr, false);
  if (!parsed.is_object()) return 0;
  return parsed.value("received", uint64_t{0});
}

// ---------------------------------------------------------------------------------------------
// Figures

struct Summary {
  double median = 0;
  double p95 = 0;
};

// Nearest-rank percentiles.
Summary summarise(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  auto rank = [&](double fraction) {
    size_t index = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(index, 1, values.size()) - 1];
  };
  return {rank(0.5), rank(0.95)};
}

double median_of(std::vector<double> values) {
  return summarise(std::move(values)).median;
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

// ---------------------------------------------------------------------------------------------
// Set-up

// The system bundle followed by the test CA: the same trust the host builds for --extra-ca.
std::string write_trust_bundle(const Options& options) {
  std::string path = options.work_dir + "/trust.pem";
  std::ifstream system_bundle("/etc/ssl/certs/ca-certificates.crt", std::ios::binary);
  std::ifstream ca(options.ca, std::ios::binary);
  if (!system_bundle || !ca) fail("cannot read the system CA bundle or " + options.ca);
  std::ofstream out(path, std::ios::binary);
  out << system_bundle.rdbuf() << "\n" << ca.rdbuf();
  if (!out) fail("cannot write " + path);
  return path;
}

// Opens the session and waits for the interface to be loaded with the bridge object in place.
void open_host_window(bench::WebDriver& driver, const Options& options, int port) {
  std::string error;
  if (!bench::open_host_window(driver, options.host,
                               {"--automation", "--data-dir", options.work_dir + "/host-data", "--service-url",
                                "https://localhost:" + std::to_string(port), "--extra-ca", options.ca},
                               &error)) {
    fail(error);
  }
}

json run_page_script(bench::WebDriver& driver, const char* body, const json& args, int timeout_seconds) {
  std::string error;
  auto result = driver.execute_async(std::string(bench::kPagePrelude) + bench::kStreamPrelude + body, args,
                                     timeout_seconds, &error);
  if (!result) fail("page script failed: " + error);
  if (result->is_object() && result->contains("error"))
    fail("page script failed: " + (*result)["error"].get<std::string>());
  return *result;
}

// ---------------------------------------------------------------------------------------------
// The direct side

std::vector<double> direct_small(bench::DirectClient& client, const std::string& url, int samples, int batch,
                                 int warmup) {
  auto once = [&] {
    auto result = client.get(url, false);
    if (!result.ok || result.status != 200 || result.body_bytes != bench::kSmallBodySize)
      fail("direct small request failed: " +
           (result.ok ? "HTTP " + std::to_string(result.status) : result.error));
  };
  for (int i = 0; i < warmup; ++i) once();
  std::vector<double> times;
  for (int s = 0; s < samples; ++s) {
    auto start = Clock::now();
    for (int i = 0; i < batch; ++i) once();
    times.push_back(Millis(Clock::now() - start).count() / batch);
  }
  return times;
}

double direct_download(bench::DirectClient& client, const std::string& url, uint64_t size) {
  auto start = Clock::now();
  auto result = client.get(url, true);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!result.ok || result.status != 200) fail("direct download failed: " + result.error);
  if (result.body_bytes != size || !result.pattern_ok) fail("direct download delivered wrong bytes");
  return static_cast<double>(size) / kMB / seconds;
}

struct UploadFigures {
  double seconds = 0;
  uint64_t peak_increase = 0;
  bool peak_exact = false;
};

// libsoup sending the same body from memory; the peak is this process's (server included, which
// keeps none of the body).
UploadFigures direct_upload(bench::DirectClient& client, const std::string& url, uint64_t size) {
  UploadFigures figures;
  pid_t self = getpid();
  auto before = bench::read_memory(self);
  figures.peak_exact = bench::reset_peak(self);
  auto start = Clock::now();
  {
    g_autofree guint8* data = static_cast<guint8*>(g_malloc(size));
    for (uint64_t i = 0; i < size; ++i) data[i] = bench::pattern_byte(i);
    GBytes* body = g_bytes_new_take(g_steal_pointer(&data), size);
    auto result = client.post(url, body);
    g_bytes_unref(body);
    if (!result.ok || result.status != 200) fail("direct upload failed: " + result.error);
    if (received_count(result.body_text) != size)
      fail("direct upload: the server did not receive the whole body: " + result.body_text);
  }
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  auto after = bench::read_memory(self);
  if (before && after && after->peak_bytes > before->rss_bytes)
    figures.peak_increase = after->peak_bytes - before->rss_bytes;
  return figures;
}

// ---------------------------------------------------------------------------------------------

// The page's intake floor: a bare WebKit window fetching the same bytes from a custom scheme.
std::optional<double> intake_floor(const Options& options, int megabytes) {
  if (options.bare.empty()) return std::nullopt;
  std::string command = "timeout 300 '" + options.bare + "' --intake-mb " + std::to_string(megabytes) +
                        " --data-dir '" + options.work_dir + "/bare' 2>/dev/null";
  FILE* output = popen(command.c_str(), "r");
  if (!output) return std::nullopt;
  char line[256];
  std::optional<double> rate;
  while (std::fgets(line, sizeof line, output)) {
    double value = 0;
    if (std::sscanf(line, "bench: intake %lf", &value) == 1) rate = value;
  }
  pclose(output);
  return rate;
}

void write_pattern_file(const std::string& path, uint64_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(251 * 4096);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(bench::pattern_byte(i));
  for (uint64_t written = 0; written < size;) {
    uint64_t n = std::min<uint64_t>(block.size(), size - written);
    out.write(block.data(), static_cast<std::streamsize>(n));
    written += n;
  }
  if (!out) fail("cannot write " + path);
}

void print_summary_line(const char* label, const Summary& summary) {
  std::printf("  %-38s median %8.3f ms   p95 %8.3f ms\n", label, summary.median, summary.p95);
}

void print_memory_line(const char* label, std::optional<bench::MemoryFigures> before,
                       std::optional<bench::MemoryFigures> after, uint64_t body) {
  if (!before || !after) {
    std::printf("  %-22s (process not found)\n", label);
    return;
  }
  uint64_t increase = after->peak_bytes > before->rss_bytes ? after->peak_bytes - before->rss_bytes : 0;
  std::printf("  %-22s rss before %10s   peak %10s   peak/body %5.2fx   (peak - before)/body %5.2fx\n", label,
              mib(before->rss_bytes).c_str(), mib(after->peak_bytes).c_str(),
              static_cast<double>(after->peak_bytes) / static_cast<double>(body),
              static_cast<double>(increase) / static_cast<double>(body));
}

// Sends the body from the page while watching the memory of the host and WebKit's processes.
// Prints every figure it has, also when the bridge refuses the body; false in that case.
bool measure_upload(bench::WebDriver& driver, const bench::HostProcesses& processes, const std::string& url,
                    uint64_t size, const std::optional<UploadFigures>& direct) {
  std::vector<std::pair<const char*, pid_t>> watched{{"host (bridge, libsoup)", processes.host}};
  if (processes.web) watched.emplace_back("WebKitWebProcess (page)", *processes.web);
  if (processes.network) watched.emplace_back("WebKitNetworkProcess", *processes.network);

  // Fresh peaks: nothing before this point is the upload's doing.
  bool exact = true;
  std::vector<std::optional<bench::MemoryFigures>> before;
  std::vector<pid_t> pids;
  uint64_t sum_before = 0;
  for (const auto& [label, pid] : watched) {
    exact = bench::reset_peak(pid) && exact;
    before.push_back(bench::read_memory(pid));
    if (before.back()) sum_before += before.back()->rss_bytes;
    pids.push_back(pid);
  }

  bench::RssSampler sampler(pids, 10);
  auto start = Clock::now();
  std::string error;
  auto result = driver.execute_async(std::string(bench::kPagePrelude) + bench::kUpload,
                                     json::array({url, size}), 3600, &error);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  uint64_t peak_sum = sampler.stop();
  json upload = result && result->is_object() ? *result : json{{"error", error}, {"stage", "WebDriver"}};
  // A step the script never reached prints as "-".
  auto step = [&](const char* key) {
    if (!upload.contains(key) || !upload[key].is_number()) return std::string("-");
    return std::to_string(std::llround(upload[key].get<double>()));
  };

  std::printf("\n== Request body made in the page (an export), through the commands in 1 MiB pieces: POST "
              "/bench/discard with %.0f MB (%llu bytes)\n",
              static_cast<double>(size) / kMB, static_cast<unsigned long long>(size));
  uint64_t received = received_count(upload.value("answer", ""));
  bool ok = !upload.contains("error") && received == size;
  if (upload.contains("error")) {
    std::printf("  FAILED at %s: %s\n", upload.value("stage", "?").c_str(),
                upload["error"].get<std::string>().c_str());
  } else {
    std::printf("  server received %llu bytes (HTTP %d)%s\n", static_cast<unsigned long long>(received),
                upload.value("status", 0), received == size ? "" : "  -- NOT the whole body");
  }
  if (upload.contains("base64Length")) {
    std::printf("  base64 argument: %llu characters (%s encoder)\n",
                static_cast<unsigned long long>(upload["base64Length"].get<uint64_t>()),
                upload.value("nativeBase64", false) ? "native Uint8Array.toBase64" : "btoa slices");
  }
  std::printf(
      "  page steps (ms): fill %s, encode %s, http.fetch %s, http.fetch_send %s, read %s; whole script %.1f "
      "s",
      step("fillMs").c_str(), step("encodeMs").c_str(), step("startMs").c_str(), step("sendMs").c_str(),
      step("readMs").c_str(), seconds);
  if (ok) std::printf(" (%.1f MB/s)", static_cast<double>(size) / kMB / seconds);
  std::printf("\n");
  if (upload.contains("calls")) {
    std::printf(
        "  longest app.version round trip while the body was handed over: %s ms (calls completed: %d; goal < 100 ms)\n",
        step("longestCall").c_str(), upload.value("calls", 0));
  }

  std::printf(
      "  peak resident memory (VmHWM%s):\n",
      exact ? ", reset just before the upload" : "; the reset was refused, so peaks may predate the upload");
  for (size_t i = 0; i < watched.size(); ++i) {
    print_memory_line(watched[i].first, before[i], bench::read_memory(watched[i].second), size);
  }
  std::printf(
      "  all of them, sampled every 10 ms: before %s, highest sum %s, (highest - before)/body %.2fx\n",
      mib(sum_before).c_str(), mib(peak_sum).c_str(),
      static_cast<double>(peak_sum > sum_before ? peak_sum - sum_before : 0) / static_cast<double>(size));
  if (direct) {
    std::printf("  direct libsoup, same body: %.1f s (%.1f MB/s), peak increase %s = %.2fx the body%s\n",
                direct->seconds, static_cast<double>(size) / kMB / direct->seconds,
                mib(direct->peak_increase).c_str(),
                static_cast<double>(direct->peak_increase) / static_cast<double>(size),
                direct->peak_exact ? "" : " (peak reset refused)");
  }
  std::fflush(stdout);
  return ok;
}

// Uploads a file picked in the host's chooser by handle while watching the host's and the web
// process's memory. False when it fails.
bool measure_chosen_upload(bench::WebDriver& driver, const bench::HostProcesses& processes, const Options& options,
                           const std::string& url, uint64_t size, const std::optional<UploadFigures>& direct) {
  std::string path = options.work_dir + "/chosen.bin";
  write_pattern_file(path, size);
  std::vector<pid_t> pids{processes.host};
  if (processes.web) pids.push_back(*processes.web);
  uint64_t sum_before = 0;
  for (pid_t pid : pids) {
    if (auto figures = bench::read_memory(pid)) sum_before += figures->rss_bytes;
  }
  std::thread picker = bench::pick_in_chooser(path);
  bench::RssSampler sampler(pids, 10);
  std::string error;
  auto result = driver.execute_async(std::string(bench::kPagePrelude) + bench::kStreamPrelude + bench::kChosenUpload,
                                     json::array({url}), 1800, &error);
  uint64_t peak_sum = sampler.stop();
  picker.join();
  std::filesystem::remove(path);
  json upload = result && result->is_object() ? *result : json{{"error", error}, {"stage", "WebDriver"}};

  std::printf("\n== Chosen file: %.0f MB picked in the host's chooser, POST /bench/discard by handle from disk\n",
              static_cast<double>(size) / kMB);
  uint64_t received = received_count(upload.value("answer", ""));
  if (upload.contains("error") || received != size) {
    std::printf("  FAILED at %s: %s (server received %llu bytes)\n", upload.value("stage", "?").c_str(),
                upload.value("error", std::string("incomplete body")).c_str(), static_cast<unsigned long long>(received));
    return false;
  }
  double seconds = upload["ms"].get<double>() / 1000.0;
  double rate = static_cast<double>(size) / kMB / seconds;
  double growth = static_cast<double>(peak_sum > sum_before ? peak_sum - sum_before : 0) / static_cast<double>(size);
  std::printf("  upload %.1f s (%.1f MB/s)\n", seconds, rate);
  if (direct) {
    double direct_rate = static_cast<double>(size) / kMB / direct->seconds;
    std::printf("  direct libsoup, same size from memory: %.1f MB/s\n", direct_rate);
    std::printf("  ratio by-handle/direct speed: %.2fx   (goal >= 0.7x)\n", rate / direct_rate);
  }
  std::printf("  host + web process, sampled every 10 ms: before %s, highest %s, growth/file %.3fx   (goal < 0.1x)\n",
              mib(sum_before).c_str(), mib(peak_sum).c_str(), growth);
  std::printf("  longest app.version round trip meanwhile: %.1f ms over %d calls   (goal < 100 ms)\n",
              upload.value("longestCall", 0.0), upload.value("calls", 0));
  std::fflush(stdout);
  return true;
}

int run(const Options& options) {
  std::filesystem::create_directories(options.work_dir);
  std::string trust = write_trust_bundle(options);

  bench::HttpsSink sink(options.cert, options.key);
  int port = sink.start();
  if (port == 0) fail("the HTTPS server could not start (certificate " + options.cert + ")");
  std::string base = "https://localhost:" + std::to_string(port);
  std::string small_url = base + "/bench/small";
  uint64_t download_size = static_cast<uint64_t>(options.download_mb) * 1000000;
  std::string download_url = base + "/bench/bytes/" + std::to_string(download_size);
  uint64_t upload_size = static_cast<uint64_t>(options.upload_mb) * 1000000;
  std::string upload_url = base + "/bench/discard";

  std::printf("HTTP bridge benchmark: %d cores, load average at start %s\n",
              static_cast<int>(std::thread::hardware_concurrency()), load_average().c_str());
  std::fflush(stdout);

  std::string error;
  auto direct = bench::DirectClient::create(trust, &error);
  if (!direct) fail(error);
  auto driver = bench::WebDriver::start(options.driver, options.work_dir + "/webdriver.log", &error);
  if (!driver) fail(error);
  driver_group = driver->pid();
  open_host_window(*driver, options, port);
  auto processes = bench::find_host_processes(driver->pid(), options.host);
  if (!processes) fail("the host launched by the WebDriver was not found among its children");

  auto resolution = driver->execute(bench::kClockResolution, json::array(), 30, &error);
  if (!resolution) fail(error);
  double clock_step = resolution->get<double>();

  // The two sides take turns, a block of samples each, so a change in the machine's load
  // during the run falls on both of them.
  std::vector<double> direct_times, bridge_times, floor_times, stream_times;
  std::map<std::string, std::vector<double>> bridge_steps;
  for (int round = 0, done = 0; round < options.rounds; ++round) {
    int samples = (options.samples - done) / (options.rounds - round);
    done += samples;
    int warmup = round == 0 ? options.warmup : 0;
    auto direct_block = direct_small(*direct, small_url, samples, options.batch, warmup);
    direct_times.insert(direct_times.end(), direct_block.begin(), direct_block.end());
    json block = run_page_script(*driver, bench::kSmallRequests,
                                 json::array({small_url, samples, options.batch, warmup}), 1800);
    if (block["bytes"].get<uint64_t>() != bench::kSmallBodySize)
      fail("bridge small request delivered wrong bytes");
    auto append = [](std::vector<double>& to, const json& from) {
      for (const auto& value : from) to.push_back(value.get<double>());
    };
    append(bridge_times, block["times"]);
    append(floor_times, block["floor"]);
    for (const char* step : {"start", "send", "read"}) append(bridge_steps[step], block["steps"][step]);
    json streamed = run_page_script(*driver, bench::kStreamSmallRequests,
                                    json::array({small_url, samples, options.batch, warmup}), 1800);
    if (streamed["bytes"].get<uint64_t>() != bench::kSmallBodySize)
      fail("one-round-trip small request delivered wrong bytes");
    append(stream_times, streamed["times"]);
  }

  std::vector<double> direct_rates, bridge_rates, stream_rates, stream_waits, intake_rates;
  uint64_t chunks = 0;
  for (int run = 0; run < options.download_runs; ++run) {
    direct_rates.push_back(direct_download(*direct, download_url, download_size));
    json download = run_page_script(*driver, bench::kDownload, json::array({download_url}), 1800);
    if (download["bytes"].get<uint64_t>() != download_size || !download["patternOk"].get<bool>())
      fail("bridge download delivered wrong bytes: " + download.dump());
    chunks = download["chunks"].get<uint64_t>();
    bridge_rates.push_back(static_cast<double>(download_size) / kMB /
                           (download["ms"].get<double>() / 1000.0));
    json streamed = run_page_script(*driver, bench::kStreamDownload, json::array({download_url}), 1800);
    if (streamed["bytes"].get<uint64_t>() != download_size || !streamed["patternOk"].get<bool>())
      fail("one-round-trip download delivered wrong bytes: " + streamed.dump());
    stream_rates.push_back(static_cast<double>(download_size) / kMB / (streamed["ms"].get<double>() / 1000.0));
    stream_waits.push_back(streamed.value("longestCall", 0.0));
    if (auto floor = intake_floor(options, options.download_mb)) intake_rates.push_back(*floor);
  }

  std::optional<UploadFigures> direct_upload_figures, direct_chosen_figures;
  if (upload_size > 0) direct_upload_figures = direct_upload(*direct, upload_url, upload_size);
  uint64_t chosen_size = static_cast<uint64_t>(options.chosen_mb) * 1000000;
  if (chosen_size > 0) {
    direct_chosen_figures = chosen_size == upload_size && direct_upload_figures
                                ? direct_upload_figures
                                : std::optional(direct_upload(*direct, upload_url, chosen_size));
  }
  direct.reset();

  std::printf(
      "\n== Small request: GET /bench/small (%zu-byte body), %d samples x %d request(s) per side in %d "
      "alternating rounds, %d warm-up\n",
      bench::kSmallBodySize, options.samples, options.batch, options.rounds, options.warmup);
  std::printf("  page clock (performance.now) step: %.3f ms%s\n", clock_step,
              options.batch == 1 && clock_step > 0.05 ? "  (coarse: use --batch 10 or more)" : "");
  Summary direct_summary = summarise(direct_times);
  Summary bridge_summary = summarise(bridge_times);
  Summary floor_summary = summarise(floor_times);
  print_summary_line("direct libsoup", direct_summary);
  print_summary_line("through the bridge (page)", bridge_summary);
  print_summary_line("  of which http.fetch", summarise(bridge_steps["start"]));
  print_summary_line("  of which http.fetch_send", summarise(bridge_steps["send"]));
  print_summary_line("  of which fetch_read_body (2 calls)", summarise(bridge_steps["read"]));
  print_summary_line("bridge command floor (app.version)", floor_summary);
  std::printf("  ratio bridge/direct: median %.2fx   p95 %.2fx\n",
              bridge_summary.median / direct_summary.median, bridge_summary.p95 / direct_summary.p95);
  Summary stream_summary = summarise(stream_times);
  print_summary_line("one round trip (page, app:// scheme)", stream_summary);
  std::printf("  ratio one-round-trip/direct: median %.2fx   p95 %.2fx   (goal within 2.5x)\n",
              stream_summary.median / direct_summary.median, stream_summary.p95 / direct_summary.p95);

  std::printf("\n== Download: GET /bench/bytes/%llu (%d MB), %d run(s) each, taking turns, median shown\n",
              static_cast<unsigned long long>(download_size), options.download_mb, options.download_runs);
  double direct_rate = median_of(direct_rates);
  double bridge_rate = median_of(bridge_rates);
  std::printf("  %-38s %8.1f MB/s\n", "direct libsoup", direct_rate);
  std::printf("  %-38s %8.1f MB/s   (%llu chunks, base64-decoded in the page)\n", "through the bridge (page)",
              bridge_rate, static_cast<unsigned long long>(chunks));
  std::printf("  ratio bridge/direct throughput: %.3f   (direct is %.1fx faster)\n",
              bridge_rate / direct_rate, direct_rate / bridge_rate);
  double stream_rate = median_of(stream_rates);
  std::printf("  %-38s %8.1f MB/s   (longest command wait meanwhile %.1f ms; goal < 100 ms)\n",
              "one round trip (page, app:// scheme)", stream_rate,
              stream_waits.empty() ? 0.0 : *std::max_element(stream_waits.begin(), stream_waits.end()));
  if (!intake_rates.empty()) {
    double intake = median_of(intake_rates);
    std::printf("  %-38s %8.1f MB/s   (bare WebKit window, custom scheme from memory)\n", "page intake floor", intake);
    std::printf("  ratio one-round-trip/intake floor: %.2fx   (goal >= 0.9x)\n", stream_rate / intake);
  } else {
    std::printf("  page intake floor: not measured (pass --bare PATH)\n");
  }
  std::fflush(stdout);

  bool upload_ok = true;
  if (chosen_size > 0) {
    upload_ok = measure_chosen_upload(*driver, *processes, options, upload_url, chosen_size, direct_chosen_figures);
  }
  if (upload_size > 0) {
    upload_ok = measure_upload(*driver, *processes, upload_url, upload_size, direct_upload_figures) && upload_ok;
  }

  std::printf("\nrequests the interface made on its own to the server during the run: %llu\n",
              static_cast<unsigned long long>(sink.other_requests()));
  std::printf("load average at end %s\n", load_average().c_str());
  driver.reset();
  driver_group = 0;
  sink.stop();
  return upload_ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  signal(SIGTERM, on_termination_signal);
  signal(SIGINT, on_termination_signal);
  try {
    return run(options);
  } catch (const BenchFailure& failure) {
    std::fprintf(stderr, "bench-bridge: %s\n", failure.what());
    return 1;
  }
}
