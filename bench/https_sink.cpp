#include "https_sink.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace bench {
namespace {

constexpr size_t kWriteSlice = 64 * 1024;

// One slice of the pattern plus a period of slack, so any offset is a plain pointer into it.
const std::vector<char>& pattern_table() {
  static const std::vector<char> table = [] {
    std::vector<char> bytes(kWriteSlice + 251);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(pattern_byte(i));
    return bytes;
  }();
  return table;
}

}  // namespace

HttpsSink::HttpsSink(const std::string& cert_file, const std::string& key_file)
    : server_(std::make_unique<httplib::SSLServer>(cert_file.c_str(), key_file.c_str())) {
  // Both clients keep one connection for the whole run, so the figures hold no handshakes.
  server_->set_keep_alive_max_count(1000000);
  // Headers and body go out as separate writes; with Nagle's algorithm on, the second one waits
  // for the client's delayed ACK and every small answer costs ~40 ms.
  server_->set_tcp_nodelay(true);
  server_->set_keep_alive_timeout(120);
  server_->set_read_timeout(120);
  server_->set_write_timeout(120);

  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    if (!std::string_view(request.path).starts_with("/bench/")) other_requests_++;
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_->Get("/bench/small", [](const httplib::Request&, httplib::Response& response) {
    std::string body = R"({"ok":true,"pad":")";
    body.append(kSmallBodySize - body.size() - 2, 'x');
    body += "\"}";
    response.set_content(body, "application/json");
  });

  server_->Get(R"(/bench/bytes/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    uint64_t length = std::stoull(request.matches[1].str());
    response.set_content_provider(length, "application/octet-stream",
                                  [](size_t offset, size_t remaining, httplib::DataSink& sink) {
                                    const auto& table = pattern_table();
                                    size_t slice = std::min(remaining, kWriteSlice);
                                    return sink.write(table.data() + offset % 251, slice);
                                  });
  });

  server_->Post("/bench/discard", [](const httplib::Request&, httplib::Response& response,
                                     const httplib::ContentReader& read_content) {
    uint64_t received = 0;
    read_content([&](const char*, size_t length) {
      received += length;
      return true;
    });
    response.set_content("{\"received\":" + std::to_string(received) + "}", "application/json");
  });
}

HttpsSink::~HttpsSink() {
  stop();
}

int HttpsSink::start() {
  if (!server_->is_valid()) return 0;
  int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) return 0;
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  return port;
}

void HttpsSink::stop() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

}  // namespace bench
