// Shared fixtures for the bridge tests: temporary folders, a throw-away CA and a local TLS server,
// and a way to call router commands and wait (boundedly) for their asynchronous answers.
#pragma once

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_router.h"

namespace mavoli::testing {

// A uniquely named folder under the system's temporary directory, removed with its contents at the
// end of the scope. Declare it before the objects that use its files, so that they are destroyed
// first.
class TempDir {
 public:
  TempDir() {
    g_autoptr(GError) error = nullptr;
    // GLib replaces the XXXXXX with random characters and needs it in the template.
    g_autofree char* made = g_dir_make_tmp("mavoli-bridge-XXXXXX", &error);
    if (!made) throw std::runtime_error(error->message);
    path_ = made;
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Looks the program up in PATH and blocks until it exits. Failures are reported to the running
// test and also returned as false, so calls can be chained with &&.
inline bool run_program(const std::vector<std::string>& argv, std::string* output = nullptr) {
  std::vector<char*> raw;
  for (const auto& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
  // The spawn call finds the end of the arguments by this null entry. The other pointers borrow
  // from `argv`, which outlives the call.
  raw.push_back(nullptr);
  g_autofree char* out = nullptr;
  g_autofree char* err = nullptr;
  gint status = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_spawn_sync(nullptr, raw.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status,
                    &error)) {
    ADD_FAILURE() << argv[0] << ": " << error->message;
    return false;
  }
  // Standard output is handed over before the exit status is checked, so a caller also gets what a
  // failing program printed.
  if (output) *output = out ? out : "";
  // A successful spawn means only that the program ran; its exit status is judged here, with its
  // standard error in the message.
  if (!g_spawn_check_wait_status(status, nullptr)) {
    ADD_FAILURE() << argv[0] << " failed: " << (err ? err : "");
    return false;
  }
  return true;
}

// A CA and a "localhost" server certificate signed by it, made with the openssl command.
struct TestCertificates {
  std::string ca_pem, server_pem, server_key;

  static TestCertificates make(const TempDir& dir) {
    TestCertificates c{dir.file("ca.pem"), dir.file("server.pem"), dir.file("server.key")};
    std::string ca_key = dir.file("ca.key"), csr = dir.file("server.csr"), ext = dir.file("server.ext");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl reads it. The names cover both the host in origin() and the address the server binds
    // to.
    std::ofstream(ext) << "subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                          "extendedKeyUsage=serverAuth\n";
    // The order matters: the CA comes first, then the server key and its signing request, then the
    // certificate that the CA signs from that request. The first failure skips the rest.
    bool ok = run_program({"openssl",
                           "req",
                           "-x509",
                           "-newkey",
                           "ec",
                           "-pkeyopt",
                           "ec_paramgen_curve:prime256v1",
                           "-nodes",
                           "-keyout",
                           ca_key,
                           "-out",
                           c.ca_pem,
                           "-days",
                           "2",
                           "-subj",
                           "/CN=Mavoli Test CA",
                           "-addext",
                           "basicConstraints=critical,CA:TRUE",
                           "-addext",
                           "keyUsage=critical,keyCertSign,cRLSign"}) &&
              run_program({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-keyout", c.server_key, "-out", csr, "-subj", "/CN=localhost"}) &&
              run_program({"openssl", "x509", "-req", "-in", csr, "-CA", c.ca_pem, "-CAkey", ca_key,
                           "-CAcreateserial", "-out", c.server_pem, "-days", "2", "-extfile", ext});
    if (!ok) throw std::runtime_error("could not make test certificates");
    return c;
  }
};

// cpp-httplib HTTPS server on 127.0.0.1 and a free port, stopped on destruction.
class TlsTestServer {
 public:
  TlsTestServer(const TestCertificates& certificates, const std::function<void(httplib::Server&)>& routes)
      : server_(certificates.server_pem.c_str(), certificates.server_key.c_str()) {
    routes(server_);
    // Binding separately from listening makes the port known before the thread starts, and a
    // failed bind throws here, while there is no thread to join yet.
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits up to 500 x 10 ms, about 5 seconds, for the listening thread to come up, so that a
    // test does not normally begin before the server runs.
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~TlsTestServer() {
    // stop makes the listen call in the thread return; joining first would wait for a server that
    // nobody has told to end.
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string origin() const { return "https://localhost:" + std::to_string(port_); }

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

// Runs the default main context until `done` holds or the time is up.
inline bool spin_until(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // limit of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The iteration must not block, or a quiet main context could hold the loop past its deadline.
    // The short sleep happens only when no event was dispatched.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What became of one command. Until `answered` is true the other fields hold defaults; after that
// `ok` tells whether `value` or `error` applies.
struct Outcome {
  bool answered = false;
  bool ok = false;
  nlohmann::json value;
  std::string error;
};

// Writes the answer into an Outcome shared with the test, so an answer that comes after the test
// stopped waiting still has somewhere to go. A second answer fails the test. There is no lock, so
// answers have to arrive on the thread that runs the main context.
class RecordingReply : public CommandReply {
 public:
  explicit RecordingReply(std::shared_ptr<Outcome> outcome) : outcome_(std::move(outcome)) {}
  void resolve(const nlohmann::json& value) override {
    EXPECT_FALSE(outcome_->answered) << "answered twice";
    *outcome_ = {true, true, value, {}};
  }
  void reject(const std::string& message) override {
    EXPECT_FALSE(outcome_->answered) << "answered twice";
    *outcome_ = {true, false, nullptr, message};
  }

 private:
  std::shared_ptr<Outcome> outcome_;
};

// Dispatches without waiting; the outcome fills in when the answer arrives.
inline std::shared_ptr<Outcome> start_call(const CommandRouter& router, const CallerInfo& caller,
                                           const std::string& command, const nlohmann::json& args) {
  auto outcome = std::make_shared<Outcome>();
  router.dispatch(caller, command, args, std::make_shared<RecordingReply>(outcome));
  return outcome;
}

inline bool wait_for(const std::shared_ptr<Outcome>& outcome,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  return spin_until([&] { return outcome->answered; }, limit);
}

// On a timeout the test is marked as failed but carries on, with an outcome whose `answered` is
// still false.
inline Outcome call(const CommandRouter& router, const CallerInfo& caller, const std::string& command,
                    const nlohmann::json& args) {
  auto outcome = start_call(router, caller, command, args);
  if (!wait_for(outcome)) ADD_FAILURE() << command << " got no answer in time";
  return *outcome;
}

inline std::string base64(std::string_view bytes) {
  // The returned string is a copy, made before the GLib buffer is freed.
  g_autofree char* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  return text;
}

inline std::string unbase64(const std::string& text) {
  gsize length = 0;
  g_autofree guchar* data = g_base64_decode(text.c_str(), &length);
  // Built with the decoded length, so zero bytes inside the data survive.
  return std::string(reinterpret_cast<const char*>(data), length);
}

}  // namespace mavoli::testing
