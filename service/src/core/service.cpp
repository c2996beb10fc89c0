/*
 * Builds the HTTPS service in a fixed order and serves the web build for requests that fall
 * through to it. The static create() prepares the folder, certificates and database before it
 * constructs the object, then attaches the signer, the server and the routes; a failure at one of
 * these steps returns an Error and no service. The caller then uses bind() before run(), and
 * stop() ends the serving. Request handling shares one state object, which the router receives
 * when the server is configured.
 */
#include "service.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "content_types.hpp"
#include "http_error.hpp"
#include "json_reply.hpp"
#include "log_line.hpp"
#include "migrations.hpp"
#include "module.hpp"
#include "schema_setup.hpp"
#include "seed/demo_documents.hpp"
#include "seed/demo_upload.hpp"
#include "seed/demo_mail.hpp"
#include "seed/demo_seed.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;

// Removes the SQLite side files along with the database, for example mavoli.db-wal next to
// mavoli.db, since a leftover journal must not be applied to the new file. A file that does not
// exist is no error for fs::remove, so a reset also works on a first start.
Status remove_database(const fs::path& database) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code error;
    const fs::path file = database.string() + suffix;
    fs::remove(file, error);
    if (error) return Error{"cannot remove " + file.string() + ": " + error.message()};
  }
  return done();
}

// Works on a connection of its own, before the service and its pool exist. The schema is brought
// up to date in both seed modes; seeding comes after it because it fills those tables.
Status prepare_database(const fs::path& path, const ServiceOptions& options,
                        const PasswordHasher& passwords) {
  auto connection = Connection::open(path.string());
  if (!connection) return connection.error();
  if (auto migrated = prepare_schema(*connection, registered_modules()); !migrated) return migrated.error();
  if (options.seed != SeedMode::Demo) return done();
  // Restarting with the demo seed on a filled database is a success, not an error: the existing
  // data is kept.
  if (!database_is_empty(*connection)) {
    log_line("seed", "the database already holds data; the demonstration data was not loaded again");
    return done();
  }
  if (auto seeded = seed_demo_data(*connection, passwords, options.demo_password); !seeded)
    return seeded.error();
  // The demonstration documents bring their files, drawn now into the object store.
  const FileStore objects(options.data_dir / "objects");
  // The seeding steps below are handed this store, so its folder has to be ready first.
  if (auto prepared = objects.prepare(); !prepared) return prepared.error();
  if (auto documents = seed_demo_documents(*connection, objects); !documents) return documents.error();
  if (auto parked = seed_demo_upload(*connection, objects); !parked) return parked.error();
  if (auto mail = seed_demo_mail(*connection, objects); !mail) return mail.error();
  // The password itself is never logged: it is the --demo-password setting, described in service/README.md.
  log_line("seed",
           "demonstration data loaded; the accounts' password is the demo password setting "
           "(--demo-password or MAVOLI_DEMO_PASSWORD, default documented in service/README.md)");
  return done();
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// pool reads database_path_, the member, because the parameter has already been moved from;
// database_path_ must therefore stay declared before state_.
Service::Service(const ServiceOptions& options, TlsMaterial tls, fs::path database_path,
                 std::optional<WebRoot> web_root, PasswordHasher::Cost hashing)
    : options_(options),
      tls_(std::move(tls)),
      database_path_(std::move(database_path)),
      web_root_(std::move(web_root)),
      state_{ConnectionPool(database_path_.string()), PasswordHasher(hashing), SessionStore(), Outbox(),
             FileStore(options.data_dir / "objects"), StatusTransitions(),
             options.releases_dir.value_or(options.data_dir / "releases")} {
  state_.storage_limit_bytes = options.storage_limit_bytes;
  state_.dev_endpoints = options.dev_endpoints_enabled();
  state_.demonstration = options.seed == SeedMode::Demo;
}

Service::~Service() {
  stop();
}

Result<std::unique_ptr<Service>> Service::create(const ServiceOptions& options) {
  // sodium_init() returns 1 when the library is already initialised, so only a negative result is
  // a failure and a second service in the same process can start.
  if (sodium_init() < 0) return Error{"libsodium could not be initialised"};

  std::error_code error;
  fs::create_directories(options.data_dir, error);
  if (error) return Error{"cannot create " + options.data_dir.string() + ": " + error.message()};
  ::chmod(options.data_dir.c_str(), 0700);

  auto tls = ensure_tls_material(options.data_dir / "tls");
  if (!tls) return tls.error();
  if (tls->created_ca) log_line("tls", "created a development CA: " + tls->ca_certificate.string());
  if (tls->created_server)
    log_line("tls", "created a localhost certificate: " + tls->server_certificate.string());

  const auto database_path = options.data_dir / "mavoli.db";
  // The files go before prepare_database() opens them; the next step then creates the database
  // anew.
  if (options.reset) {
    if (auto removed = remove_database(database_path); !removed) return removed.error();
    log_line("database", "reset: the previous database was deleted");
  }
  // The same cost goes to the hasher used for seeding and to the one the running service keeps.
  const auto hashing =
      options.fast_password_hashing ? PasswordHasher::Cost::Fast : PasswordHasher::Cost::Interactive;
  if (auto prepared = prepare_database(database_path, options, PasswordHasher(hashing)); !prepared) {
    return prepared.error();
  }

  // Stays empty when no web root was given; serve_page() then answers 404 to whatever reaches it.
  std::optional<WebRoot> web_root;
  if (options.web_root) {
    auto opened = WebRoot::open(*options.web_root);
    if (!opened) return opened.error();
    web_root = std::move(opened).value();
  }

  if (options.dev_endpoints_enabled()) {
    log_line("warning",
             "development pages are on (--dev-endpoints or --seed demo): anyone on this machine can read the "
             "outbox and sign in as any account through /auth/google|microsoft|apple. Never run this way on a "
             "shared host");
  }

  // The constructor is private, so std::make_unique cannot call it. From here on an early return
  // destroys the service, whose destructor calls stop() while server_ may still be null.
  std::unique_ptr<Service> service(
      new Service(options, std::move(tls).value(), database_path, std::move(web_root), hashing));
  // Needed even after seeding code that does the same, because prepare_database() prepares the
  // object folder only when it loads demonstration data.
  if (auto prepared = service->state_.objects.prepare(); !prepared) return prepared.error();
  auto signer = AddressSigner::load_or_create(options.data_dir / "address-signing.key");
  if (!signer) return signer.error();
  service->state_.addresses = std::move(signer).value();
  // The certificate paths are read from the service's own tls_, as the local tls was moved from
  // above.
  service->server_ = std::make_unique<httplib::SSLServer>(service->tls_.server_certificate.c_str(),
                                                          service->tls_.server_key.c_str());
  if (!service->server_->is_valid()) return Error{"the HTTPS server could not load its certificate"};
  service->configure_server();
  return service;
}

void Service::configure_server() {
  auto& server = *server_;
  // The object store takes large uploads as streams; JSON routes and form uploads keep their own, far smaller,
  // limits (Router, FormLimits).
  server.set_payload_max_length(kMaxObjectBytes);
  // Both timeouts are in seconds and limit the wait for the socket, not the whole request, so a
  // long upload may take more than 30 seconds while data keeps coming.
  server.set_read_timeout(30);
  server.set_write_timeout(30);
  server.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  server.set_logger([](const httplib::Request& request, const httplib::Response& response) {
    // The path only: query strings can carry tokens.
    log_line("http", request.method + " " + request.path + " " + std::to_string(response.status));
  });
  // The client gets a fixed message, and the log names only the method and path; the exception's
  // own text goes to neither.
  server.set_exception_handler(
      [](const httplib::Request& request, httplib::Response& response, std::exception_ptr) {
        log_line("error", request.method + " " + request.path + ": exception outside a handler");
        reply_failure(response, 500, "Internal server error");
      });
  // Failures the server produces itself (oversized payload, malformed request) answer in the same JSON shape.
  server.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
        // httplib also calls this for error replies made by handlers. A reply with a body is left
        // as it is; a 404 without one gets the JSON message "Not found".
        if (!response.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        // An oversized body reaches the client as status 400, not 413.
        if (response.status == 413) {
          reply_failure(response, 400, "Request body is too large");
        } else {
          reply_failure(response, response.status, response.status == 404 ? "Not found" : "Bad request");
        }
        return httplib::Server::HandlerResponse::Handled;
      }));

  // The fallbacks go in after the modules' routes, since httplib tries handlers in the order they
  // were registered. Capturing this is sound because create() keeps the service on the heap, where
  // its address does not change.
  router_ = std::make_unique<Router>(server, state_);
  routes_ = install_modules(*router_, state_.transitions);
  router_->install_fallbacks([this](Exchange& exchange) { serve_page(exchange); });
}

void Service::serve_page(Exchange& exchange) const {
  const auto& path = exchange.request.path;
  // rfind with position 0 tests for a prefix: "/storage/a" matches, "/x/storage/a" does not.
  // Unanswered paths under these prefixes get a 404 and never the web build's fallback page.
  const bool reserved = path.rfind("/storage/", 0) == 0 || path.rfind("/dev/", 0) == 0;
  if (!web_root_ || reserved) throw HttpError(404, "Not found");

  const auto resolved = web_root_->resolve(path);
  using Kind = WebRoot::Resolved::Kind;
  if (resolved.kind == Kind::Rejected) throw HttpError(400, "Invalid path");
  if (resolved.kind == Kind::NotFound) throw HttpError(404, "Not found");

  // The file can disappear between resolve() and this open, which counts as not found. Its content
  // is then read into memory whole.
  std::ifstream file(resolved.file, std::ios::binary);
  if (!file) throw HttpError(404, "Not found");
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto& response = exchange.response;
  // Tested before the immutable case on purpose: a request for "/_app/immutable/old.js" that
  // resolves to the fallback page must not be cached for a year (31536000 seconds is 365 days).
  // With no-cache a browser may store the page but has to check it again before use.
  if (resolved.file.filename() == "index.html" || resolved.kind == Kind::Fallback) {
    response.set_header("Cache-Control", "no-cache");
  } else if (path.find("/_app/immutable/") != std::string::npos) {
    response.set_header("Cache-Control", "public, max-age=31536000, immutable");
  }
  response.set_content(std::move(content), std::string(content_type_for(resolved.file)));
}

// For port 0 the system picks the port, and options_ keeps the 0, so callers must take the real
// number from the result.
Result<int> Service::bind() {
  int port = options_.port;
  if (port == 0) {
    port = server_->bind_to_any_port(options_.address);
    if (port <= 0) return Error{"cannot listen on " + options_.address + " (any port)"};
  } else if (!server_->bind_to_port(options_.address, port)) {
    return Error{"cannot listen on " + options_.address + ":" + std::to_string(port)};
  }
  return port;
}

// Needs a successful bind() first, and blocks the calling thread until the server stops.
bool Service::run() {
  return server_->listen_after_bind();
}

void Service::stop() {
  // The server is null when create() gave up before making it.
  if (server_) server_->stop();
}

}  // namespace mavoli::service
