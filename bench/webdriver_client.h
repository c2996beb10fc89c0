// Just enough of the W3C WebDriver protocol to drive the host in --automation mode from C++: start
// WebKitWebDriver on a free local port, open a session that launches the host, run scripts in its
// main window, and end it all. Requests go over plain HTTP with libsoup; every one has a time limit.
#pragma once

#include <libsoup/soup.h>
#include <sys/types.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace bench {

class WebDriver {
 public:
  // Starts `binary` in its own process group with its output in `log_file`, and waits (up to
  // 10 s) until it reports itself ready.
  static std::unique_ptr<WebDriver> start(const std::string& binary, const std::string& log_file,
                                          std::string* error);
  // Ends the session, then the driver's whole process group (the host it launched is in it).
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  pid_t pid() const { return pid_; }

  // `browser_options` is the webkitgtk:browserOptions capability: {binary, args}.
  bool create_session(const std::string& browser_name, const nlohmann::json& browser_options,
                      std::string* error);
  bool set_script_timeout(int milliseconds, std::string* error);

  // Runs `script` as a function body (`arguments` holds `args`) and returns its value.
  std::optional<nlohmann::json> execute(const std::string& script, const nlohmann::json& args,
                                        int timeout_seconds, std::string* error);
  // The script calls `arguments[arguments.length - 1](value)` when it is done.
  std::optional<nlohmann::json> execute_async(const std::string& script, const nlohmann::json& args,
                                              int timeout_seconds, std::string* error);

  void delete_session();

 private:
  WebDriver(pid_t pid, int port);
  std::optional<nlohmann::json> request(const char* method, const std::string& path,
                                        const nlohmann::json* body, int timeout_seconds, std::string* error);
  void stop_process_group();

  pid_t pid_;
  std::string base_url_;
  std::string session_id_;
  SoupSession* http_;
};

}  // namespace bench
