// The router over a plain loopback HTTP server: what every handler's failures turn into on the wire.

#include "core/router.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using testing::TemporaryFolder;

class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The routes keep a pointer to the router: it lives as long as the server.
    router_ = std::make_unique<Router>(server_, state_);
    Router& router = *router_;
    router.get("/api/boom", [](Exchange&) { throw std::runtime_error("secret detail /etc/shadow"); });
    router.get("/api/teapot", [](Exchange&) {
      throw HttpError(409, "Duplicate", "Already there", {{"form", {{"errors", {{"name", {"Taken"}}}}}}});
    });
    router.get(R"(/api/items/([^/]+)/([^/]+))", [](Exchange& exchange) {
      reply_success(exchange.response, {{"a", exchange.path_param(1)}, {"b", exchange.path_param(2)}});
    });
    router.post("/api/echo", [](Exchange& exchange) {
      const auto body = exchange.json();
      reply_success(exchange.response, {{"name", body.require_string("name")}});
    });
    // Writes while the test may hold the database's write lock; waits only briefly for it.
    router.post("/api/write", [](Exchange& exchange) {
      sqlite3_busy_timeout(exchange.db().handle(), 50);
      exchange.db().exec("CREATE TABLE IF NOT EXISTS marks (n INTEGER)");
      reply_success(exchange.response);
    });
    router.put_stream("/upload", [](Exchange&, const BodyStream&) { throw HttpError(401, "Not signed in"); });
    router.install_fallbacks([](Exchange& exchange) { exchange.response.set_content("page", "text/plain"); });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
  }
  httplib::Client client() {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(20);
    client.set_write_timeout(20);
    return client;
  }

  TemporaryFolder folder_;
  ServiceState state_{ConnectionPool((folder_.path() / "db.sqlite").string()),
                      PasswordHasher(PasswordHasher::Cost::Fast),
                      SessionStore(),
                      Outbox(),
                      FileStore(folder_.path() / "objects"),
                      StatusTransitions()};
  httplib::Server server_;
  std::unique_ptr<Router> router_;
  std::thread thread_;
  int port_ = 0;
};

TEST_F(RouterTest, HandlerFailuresBecomeJsonWithoutInternals) {
  auto http = client();
  auto boom = http.Get("/api/boom");
  ASSERT_TRUE(boom);
  EXPECT_EQ(boom->status, 500);
  EXPECT_EQ(json::parse(boom->body), json({{"success", false}, {"error", "Internal server error"}}));
  EXPECT_EQ(boom->body.find("secret"), std::string::npos);

  auto teapot = http.Get("/api/teapot");
  ASSERT_TRUE(teapot);
  EXPECT_EQ(teapot->status, 409);
  const auto body = json::parse(teapot->body);
  EXPECT_EQ(body["success"], false);
  EXPECT_EQ(body["error"], "Duplicate");
  EXPECT_EQ(body["message"], "Already there");
  EXPECT_EQ(body["form"]["errors"]["name"][0], "Taken");

  auto items = http.Get("/api/items/org%201/p2");
  ASSERT_TRUE(items);
  EXPECT_EQ(json::parse(items->body)["a"], "org 1");
  EXPECT_EQ(json::parse(items->body)["b"], "p2");
}

TEST_F(RouterTest, BodiesAndUnknownRoutes) {
  auto http = client();
  struct Case {
    std::string method;
    std::string path;
    std::string body;
    int status;
  };
  const std::vector<Case> cases = {
      {"POST", "/api/echo", R"({"name":"ok"})", 200},
      {"POST", "/api/echo", "", 400},
      {"GET", "/api/nothing-here", "", 404},
      {"POST", "/api/nothing-here", "{}", 404},
      {"PUT", "/api/nothing-here", "{}", 404},
      {"PATCH", "/api/nothing-here", "{}", 404},
      {"DELETE", "/api/nothing-here", "", 404},
      {"GET", "/api", "", 404},
      {"GET", "/some/page", "", 200},
      {"PUT", "/upload", std::string(1024 * 1024, 'x'), 401},
  };
  for (const auto& c : cases) {
    httplib::Result result = c.method == "GET"     ? http.Get(c.path)
                             : c.method == "POST"  ? http.Post(c.path, c.body, "application/json")
                             : c.method == "PUT"   ? http.Put(c.path, c.body, "application/json")
                             : c.method == "PATCH" ? http.Patch(c.path, c.body, "application/json")
                                                   : http.Delete(c.path);
    ASSERT_TRUE(result) << c.method << " " << c.path << ": " << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status) << c.method << " " << c.path;
    if (c.status >= 400) {
      const auto body = json::parse(result->body, nullptr, false);
      ASSERT_TRUE(body.is_object()) << result->body;
      EXPECT_EQ(body["success"], false);
      EXPECT_TRUE(body["error"].is_string());
    }
  }
}

// A JSON body counts only when the request says it is JSON: a page elsewhere can post plain text or a form to
// the service without asking first, and such a body must not be read as the interface's request.
TEST_F(RouterTest, JsonIsReadOnlyFromJsonRequests) {
  auto http = client();
  struct Case {
    std::string content_type;
    int status;
  };
  for (const auto& c : std::vector<Case>{{"application/json", 200},
                                         {"application/json; charset=utf-8", 200},
                                         {"Application/JSON", 200},
                                         {"text/plain", 415},
                                         {"application/x-www-form-urlencoded", 415},
                                         {"application/jsonp", 415},
                                         {"", 415}}) {
    auto result = http.Post("/api/echo", R"({"name":"ok"})", c.content_type.c_str());
    ASSERT_TRUE(result) << c.content_type;
    EXPECT_EQ(result->status, c.status) << c.content_type;
    EXPECT_EQ(json::parse(result->body)["success"], c.status == 200) << c.content_type;
  }
}

// A body declared larger than the limit is refused before any of it is sent, and the connection closes
// instead of waiting for (or reading) the rest.
TEST_F(RouterTest, OversizedBodyIsRefusedBeforeItIsRead) {
  const int socket_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  const timeval timeout{3, 0};  // below the server's keep-alive wait: only a closed connection ends in time
  ::setsockopt(socket_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string head =
      "POST /api/echo HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
      "Content-Length: 104857600\r\n\r\n";
  ASSERT_EQ(::send(socket_fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));

  // Only the head was sent: an answer can only come if the service did not wait for the 100 MiB.
  std::string answer;
  char buffer[4096];
  ssize_t received = 0;
  while ((received = ::recv(socket_fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, received);
  ::close(socket_fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
  EXPECT_NE(answer.find("Request body is too large"), std::string::npos) << answer;
  EXPECT_EQ(received, 0) << "the service closes the connection after the answer (a timeout leaves -1)";
}

// A request that meets another writer's lock for longer than it waits answers 503 with `Retry-After`: the
// client may simply try again, which a 500 would not tell it.
TEST_F(RouterTest, BusyDatabaseAnswers503WithRetryAfter) {
  auto holder = Connection::open((folder_.path() / "db.sqlite").string());
  ASSERT_TRUE(holder);
  holder->exec("BEGIN IMMEDIATE");
  holder->exec("CREATE TABLE held (n INTEGER)");
  auto http = client();
  auto busy = http.Post("/api/write", "{}", "application/json");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->get_header_value("Retry-After"), "1");
  EXPECT_EQ(json::parse(busy->body)["success"], false);

  holder->exec("COMMIT");
  auto free = http.Post("/api/write", "{}", "application/json");
  ASSERT_TRUE(free);
  EXPECT_EQ(free->status, 200);
}

}  // namespace
}  // namespace mavoli::service
