// Shared fixtures for the bridge tests: a local TLS server (temporary folders and its certificates
// come from host_test_support.h) and a way to call router commands and wait (boundedly) for their
// asynchronous answers.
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
#include "host_test_support.h"

namespace mavoli::testing {

// cpp-httplib HTTPS server on 127.0.0.1 and a free port, stopped on destruction.
class TlsTestServer {
 public:
  // Routes are installed before the server listens, and the port is bound before the thread
  // starts, so port() is valid as soon as the constructor returns.
  TlsTestServer(const TestCertificates& certificates, const std::function<void(httplib::Server&)>& routes)
      : server_(certificates.server.certificate.c_str(), certificates.server.key.c_str()) {
    routes(server_);
    port_ = server_.bind_to_any_port("127.0.0.1");
    // Thrown while no thread is running yet. A joinable std::thread destroyed during unwinding
    // would end the process.
    if (port_ <= 0) throw std::runtime_error("test server could not bind");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Waits up to 500 times 10 ms, about 5 seconds, for the listening thread to come up, so that
    // requests and stop() meet a running server. When the time runs out the constructor still
    // returns.
    for (int i = 0; i < 500 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // stop() makes the listening call return, and only then can join() finish. The thread uses
  // server_, so it must be gone before the members are destroyed.
  ~TlsTestServer() {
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
    // The iteration does not block, because a blocking one could sleep past the deadline. The 1 ms
    // pause is taken only when nothing was dispatched, which avoids a busy loop.
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// While answered is false the other fields hold no result. Afterwards ok decides whether value or
// error counts.
struct Outcome {
  bool answered = false;
  bool ok = false;
  nlohmann::json value;
  std::string error;
};

// Shares ownership of the outcome with the waiting test, so an answer that comes after the wait
// was given up still writes to live memory. A second answer is reported as a failure and
// overwrites the first.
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

// Returns false on timeout and leaves it to the caller to report that.
inline bool wait_for(const std::shared_ptr<Outcome>& outcome,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  return spin_until([&] { return outcome->answered; }, limit);
}

// A timeout is recorded as a test failure but does not stop the test. The returned copy then has
// answered and ok both false.
inline Outcome call(const CommandRouter& router, const CallerInfo& caller, const std::string& command,
                    const nlohmann::json& args) {
  auto outcome = start_call(router, caller, command, args);
  if (!wait_for(outcome)) ADD_FAILURE() << command << " got no answer in time";
  return *outcome;
}

// The length is passed explicitly, so zero bytes in the input are encoded too. The result is
// copied into the string before the GLib buffer is freed.
inline std::string base64(std::string_view bytes) {
  g_autofree char* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  return text;
}

// Built from pointer and length, since decoded data may contain zero bytes that would cut a C
// string short.
inline std::string unbase64(const std::string& text) {
  gsize length = 0;
  g_autofree guchar* data = g_base64_decode(text.c_str(), &length);
  return std::string(reinterpret_cast<const char*>(data), length);
}

}  // namespace mavoli::testing
