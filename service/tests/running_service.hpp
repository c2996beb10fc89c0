#pragma once

#include <httplib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/service.hpp"

namespace mavoli::service::testing {

// A service running on its own thread for the life of the object.
class RunningService {
 public:
  explicit RunningService(const ServiceOptions& options) {
    auto created = Service::create(options);
    if (!created) throw std::runtime_error(created.error().message);
    service_ = std::move(created).value();
    auto bound = service_->bind();
    if (!bound) throw std::runtime_error(bound.error().message);
    port_ = *bound;
    thread_ = std::thread([this] { service_->run(); });
  }
  ~RunningService() {
    service_->stop();
    thread_.join();
  }

  std::unique_ptr<httplib::SSLClient> client() const {
    auto client = std::make_unique<httplib::SSLClient>("localhost", port_);
    client->set_ca_cert_path(service_->tls().ca_certificate.c_str());
    client->enable_server_certificate_verification(true);
    client->set_read_timeout(30);
    client->set_write_timeout(30);
    return client;
  }
  const Service& service() const { return *service_; }

 private:
  std::unique_ptr<Service> service_;
  std::thread thread_;
  int port_ = 0;
};

// One request to the running service, as the client sends it: an optional session cookie and a JSON body
// (none for GET, or when `body` is null).
inline httplib::Result call(const RunningService& running, const std::string& method, const std::string& path,
                            const std::string& cookie = "", const nlohmann::json& body = nullptr) {
  httplib::Headers headers;
  if (!cookie.empty()) headers.emplace("Cookie", cookie);
  auto client = running.client();
  const auto text = body.is_null() ? std::string() : body.dump();
  if (method == "GET") return client->Get(path, headers);
  if (method == "POST") return client->Post(path, headers, text, "application/json");
  if (method == "PATCH") return client->Patch(path, headers, text, "application/json");
  if (method == "PUT") return client->Put(path, headers, text, "application/json");
  if (method == "DELETE") return client->Delete(path, headers, text, "application/json");
  throw std::invalid_argument("unsupported method " + method);
}

// The "mavoli_session=..." pair from an answer that started a session.
inline std::string session_cookie_pair(const httplib::Response& response) {
  const auto header = response.get_header_value("Set-Cookie");
  return header.substr(0, header.find(';'));
}

// Signs in with a password and gives the session cookie; fails the calling test when sign-in is refused.
inline std::string signed_in_cookie(const RunningService& running, const std::string& email,
                                    const std::string& password) {
  auto answer = call(running, "POST", "/api/auth/login", "", {{"email", email}, {"password", password}});
  if (!answer || answer->status != 200) throw std::runtime_error("sign-in failed for " + email);
  return session_cookie_pair(*answer);
}

}  // namespace mavoli::service::testing
