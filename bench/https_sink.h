// The local HTTPS server both sides of the bridge benchmark talk to (cpp-httplib, on 127.0.0.1,
// a free port):
//   GET  /bench/small       a 100-byte JSON answer
//   GET  /bench/bytes/N     N bytes of the test pattern (pattern_byte(offset)), with Content-Length
//   POST /bench/discard     reads the body as it arrives, keeps none of it, answers {"received":N}
// Anything else is answered 404 and counted, so requests the interface makes on its own during a
// run show up in the report instead of silently sharing the server.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "bench_pattern.h"

namespace bench {

inline constexpr size_t kSmallBodySize = 100;

class HttpsSink {
 public:
  HttpsSink(const std::string& cert_file, const std::string& key_file);
  ~HttpsSink();
  HttpsSink(const HttpsSink&) = delete;
  HttpsSink& operator=(const HttpsSink&) = delete;

  // Binds 127.0.0.1 on a free port and serves on a thread; returns the port, or 0 on failure.
  int start();
  void stop();

  uint64_t other_requests() const { return other_requests_.load(); }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  std::atomic<uint64_t> other_requests_{0};
};

}  // namespace bench
