// mavoli-service: the local platform service. See service/README.md.

#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/log_line.hpp"
#include "core/service.hpp"

namespace {

using namespace mavoli::service;

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto options = parse_service_options(arguments, environment_variable);
  if (!options) {
    std::fprintf(stderr, "mavoli-service: %s\n", options.error().message.c_str());
    return 2;
  }
  if (options->show_help) {
    std::fputs(service_usage().c_str(), stdout);
    return 0;
  }

  // SIGINT and SIGTERM are taken by one thread with sigwait, never by an asynchronous handler, so stopping
  // the server happens in ordinary code. They must be blocked before any other thread starts.
  // A shell starts background jobs with SIGINT ignored, and an ignored signal is dropped instead of waiting
  // for sigwait; take the default disposition back first.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto service = Service::create(*options);
  if (!service) {
    std::fprintf(stderr, "mavoli-service: %s\n", service.error().message.c_str());
    return 1;
  }
  auto port = (*service)->bind();
  if (!port) {
    std::fprintf(stderr, "mavoli-service: %s\n", port.error().message.c_str());
    return 1;
  }

  std::atomic<bool> finished{false};
  std::thread signal_watcher([&] {
    const timespec poll{0, 200'000'000};
    while (!finished) {
      const int received = sigtimedwait(&stop_signals, nullptr, &poll);
      if (received == SIGINT || received == SIGTERM) {
        log_line("service", received == SIGINT ? "SIGINT: stopping" : "SIGTERM: stopping");
        (*service)->stop();
        return;
      }
    }
  });

  log_line("service", "CA for clients to trust: " + (*service)->tls().ca_certificate.string());
  std::printf("listening on https://localhost:%d\n", *port);
  std::fflush(stdout);

  const bool served = (*service)->run();
  finished = true;
  signal_watcher.join();
  log_line("service", "stopped");
  return served ? 0 : 1;
}
