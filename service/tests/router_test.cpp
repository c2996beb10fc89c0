// The router over a plain loopback HTTP server: what every handler's failures turn into on the wire.

#include "core/router.hpp"

#include <gtest/gtest.h>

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
    Router router(server_, state_);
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
      {"POST", "/api/echo", std::string(9 * 1024 * 1024, ' '), 400},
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

}  // namespace
}  // namespace mavoli::service
