#pragma once

#include <httplib.h>

#include <memory>
#include <optional>

#include "result.hpp"
#include "router.hpp"
#include "routes.hpp"
#include "service_options.hpp"
#include "service_state.hpp"
#include "tls_material.hpp"
#include "web_root.hpp"

namespace mavoli::service {

// The whole local platform service: data folder, TLS material, database (migrated and, if asked, seeded), the
// HTTPS server with every tool's routes, and the web build.
class Service {
 public:
  static constexpr std::size_t kMaxObjectBytes = 2ULL * 1024 * 1024 * 1024;

  static Result<std::unique_ptr<Service>> create(const ServiceOptions& options);
  ~Service();

  // Binds the listening socket; the port (the chosen one when options asked for 0).
  Result<int> bind();
  // Serves until stop(); false when the server could not run.
  bool run();
  // Safe from any thread.
  void stop();

  const TlsMaterial& tls() const { return tls_; }
  const std::filesystem::path& database_path() const { return database_path_; }
  // Every declared route, for the sweeps that call them all.
  std::vector<RouteInfo> routes() const { return routes_->routes(); }

 private:
  Service(const ServiceOptions& options, TlsMaterial tls, std::filesystem::path database_path,
          std::optional<WebRoot> web_root, PasswordHasher::Cost hashing);
  void configure_server();
  void serve_page(Exchange& exchange) const;

  ServiceOptions options_;
  TlsMaterial tls_;
  std::filesystem::path database_path_;
  std::optional<WebRoot> web_root_;
  ServiceState state_;
  std::unique_ptr<httplib::SSLServer> server_;
  std::unique_ptr<Router> router_;
  std::unique_ptr<RouteTable> routes_;
};

}  // namespace mavoli::service
