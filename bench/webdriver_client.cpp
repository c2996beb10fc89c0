/*
 * Runs a WebDriver binary as a child process and speaks to it over HTTP on the loopback interface.
 * start() picks a port, forks and polls /status; create_session() then stores the session id that
 * the script and timeout calls put into their paths, so it has to succeed before them. These calls
 * share request(), which yields the "value" member of the answer or fills *error. Teardown needs
 * the driver still running for the DELETE, so the session ends before the process group does.
 */
#include "webdriver_client.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace bench {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A port nobody listens on right now. Another process could take it before the driver binds it;
// start() then sees the driver exit and reports that.
int free_local_port() {
  // Binding with port 0 left in the address makes the kernel choose a free port, which
  // getsockname() then reads back. Any failure returns 0, which start() reports as an error.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// Also reaps the child, so it returns true just once per pid; a later call gets -1 from waitpid().
// Callers therefore set pid_ to 0 as soon as it succeeds.
bool exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

WebDriver::WebDriver(pid_t pid, int port)
    : pid_(pid),
      base_url_("http://127.0.0.1:" + std::to_string(port)),
      http_(soup_session_new_with_options("max-conns-per-host", 2, nullptr)) {}

std::unique_ptr<WebDriver> WebDriver::start(const std::string& binary, const std::string& log_file,
                                            std::string* error) {
  int port = free_local_port();
  if (port == 0) {
    *error = "no free local port for the WebDriver";
    return nullptr;
  }
  int log_fd = open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log_fd < 0) {
    *error = "cannot write " + log_file;
    return nullptr;
  }
  std::string port_option = "--port=" + std::to_string(port);
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    // The copies made by dup2() do not inherit O_CLOEXEC, so the log stays open across execl()
    // while log_fd itself is closed.
    dup2(log_fd, STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    execl(binary.c_str(), binary.c_str(), port_option.c_str(), "--host=local", static_cast<char*>(nullptr));
    // Reached only when execl() fails. _exit() skips the exit handlers and stdio buffers copied
    // from the parent, which would otherwise run or be flushed twice.
    _exit(127);
  }
  close(log_fd);
  if (pid < 0) {
    *error = "cannot start " + binary;
    return nullptr;
  }
  setpgid(pid, pid);  // also from here, so the group exists whichever side runs first
  // From here on the object owns the process: each early return runs the destructor, which stops
  // the group.
  std::unique_ptr<WebDriver> driver(new WebDriver(pid, port));

  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    if (exited(pid)) {
      // The child is already reaped and its pid may be reused, so the destructor must not signal
      // it.
      driver->pid_ = 0;
      *error = binary + " exited during start-up; see " + log_file;
      return nullptr;
    }
    std::string ignored;
    // Errors are expected until the driver listens, hence the ignored text. The deadline is
    // checked only between polls, so a slow last poll can run past it.
    auto status = driver->request("GET", "/status", nullptr, 2, &ignored);
    if (status && status->value("ready", false)) return driver;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  *error = binary + " did not answer /status within 10 s; see " + log_file;
  return nullptr;
}

WebDriver::~WebDriver() {
  delete_session();
  stop_process_group();
  g_object_unref(http_);
}

void WebDriver::stop_process_group() {
  // With pid_ at 0, kill(-pid_) would signal the caller's own process group.
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    if (exited(pid_)) {
      kill(-pid_, SIGKILL);  // whatever of the group is still around after its leader went
      pid_ = 0;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // SIGKILL cannot be caught or ignored, so the blocking waitpid() that follows can collect the
  // leader.
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

// Blocks until the answer is in. An answer without "value" gives a JSON null inside the optional,
// which is success; nullopt means failure with *error set.
std::optional<json> WebDriver::request(const char* method, const std::string& path, const json* body,
                                       int timeout_seconds, std::string* error) {
  std::string url = base_url_ + path;
  SoupMessage* message = soup_message_new(method, url.c_str());
  if (!message) {
    *error = "invalid WebDriver url " + url;
    return std::nullopt;
  }
  if (body) {
    std::string text = body->dump();
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    soup_message_set_request_body_from_bytes(message, "application/json; charset=utf-8", bytes);
    g_bytes_unref(bytes);
  }
  // The timeout is a property of the session, not of the message, so it is set again before each
  // send.
  g_object_set(http_, "timeout", static_cast<guint>(timeout_seconds), nullptr);
  g_autoptr(GError) soup_error = nullptr;
  // Null means the exchange itself failed. An HTTP error status still delivers a body, which is
  // examined below.
  GBytes* answer = soup_session_send_and_read(http_, message, nullptr, &soup_error);
  unsigned status = soup_message_get_status(message);
  g_object_unref(message);
  if (!answer) {
    *error = std::string(method) + " " + path + ": " + soup_error->message;
    return std::nullopt;
  }
  gsize length = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(answer, &length));
  // With exceptions turned off, malformed or empty text gives a discarded value instead of a
  // throw.
  json payload = json::parse(std::string_view(data ? data : "", length), nullptr, false);
  g_bytes_unref(answer);
  if (payload.is_discarded() || !payload.is_object()) {
    *error = std::string(method) + " " + path + ": answer is not JSON (HTTP " + std::to_string(status) + ")";
    return std::nullopt;
  }
  json value = payload.value("value", json());
  // An error object such as {"error": "no such window", "message": "gone"} ends up as "POST /path:
  // no such window: gone"; any other value leaves just the HTTP status.
  if (status != 200) {
    *error = std::string(method) + " " + path + ": " +
             (value.is_object()
                  ? value.value("error", "HTTP " + std::to_string(status)) + ": " + value.value("message", "")
                  : "HTTP " + std::to_string(status));
    return std::nullopt;
  }
  return value;
}

bool WebDriver::create_session(const std::string& browser_name, const json& browser_options,
                               std::string* error) {
  json capabilities = {
      {"capabilities",
       {{"alwaysMatch", {{"browserName", browser_name}, {"webkitgtk:browserOptions", browser_options}}}}}};
  auto value = request("POST", "/session", &capabilities, 60, error);
  if (!value) return false;
  session_id_ = value->value("sessionId", "");
  if (session_id_.empty()) {
    *error = "POST /session: no session id in the answer";
    return false;
  }
  return true;
}

// The script limit is in milliseconds and kept by the driver; the 10 is the HTTP limit for this
// one call, in seconds.
bool WebDriver::set_script_timeout(int milliseconds, std::string* error) {
  json timeouts = {{"script", milliseconds}};
  return request("POST", "/session/" + session_id_ + "/timeouts", &timeouts, 10, error).has_value();
}

std::optional<json> WebDriver::execute(const std::string& script, const json& args, int timeout_seconds,
                                       std::string* error) {
  json body = {{"script", script}, {"args", args}};
  return request("POST", "/session/" + session_id_ + "/execute/sync", &body, timeout_seconds, error);
}

// Keep timeout_seconds above the limit given to set_script_timeout(), so that the driver's own
// timeout error arrives before the HTTP wait gives up.
std::optional<json> WebDriver::execute_async(const std::string& script, const json& args, int timeout_seconds,
                                             std::string* error) {
  json body = {{"script", script}, {"args", args}};
  return request("POST", "/session/" + session_id_ + "/execute/async", &body, timeout_seconds, error);
}

// The id is cleared even if the DELETE fails, so an explicit call followed by the destructor sends
// one request, not two.
void WebDriver::delete_session() {
  if (session_id_.empty() || pid_ <= 0) return;
  std::string ignored;
  request("DELETE", "/session/" + session_id_, nullptr, 10, &ignored);
  session_id_.clear();
}

}  // namespace bench
