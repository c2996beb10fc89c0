// The HTTP bridge end to end against a local TLS server: scope, bodies in chunks, concurrency,
// cancellation, window ownership, trust, and the cookie store across a restart.
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "bridge_test_support.h"
#include "http_bridge.h"

namespace mavoli {
namespace {

using nlohmann::json;
using namespace mavoli::testing;
using namespace std::chrono_literals;

const CallerInfo kMain{"main", "app://localhost/index.html", true};
const CallerInfo kSecond{"window-2", "app://localhost/index.html", true};

std::string pattern_bytes(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + 7) & 0xff);
  return out;
}

class HttpBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cert_dir_ = std::make_unique<TempDir>();
    certificates_ = std::make_unique<TestCertificates>(make_test_certificates(cert_dir_->path()));
  }
  static void TearDownTestSuite() {
    certificates_.reset();
    cert_dir_.reset();
  }

  void SetUp() override {
    server_ = std::make_unique<TlsTestServer>(*certificates_, [this](httplib::Server& s) { add_routes(s); });
    start_host(certificates_->ca_file.string());
  }

  void TearDown() override {
    stop_host();
    release_slow_ = true;
    server_.reset();
  }

  void start_host(const std::string& extra_ca) {
    store_ = std::make_unique<CookieStore>(data_.file("cache/.cookies"), 20ms);
    auto scope = HttpScope::from_service_url(server_->origin()).value();
    HttpBridgeConfig config;
    config.extra_ca_file = extra_ca;
    auto bridge = HttpBridge::create(scope, *store_, config);
    ASSERT_TRUE(bridge.ok()) << bridge.error();
    bridge_ = bridge.value();
    router_ = std::make_unique<CommandRouter>();
    router_->set_policy(
        make_command_policy([scope](std::string_view url) { return scope.check(url); }, bridge_));
    bridge_->register_commands(*router_);
  }

  void stop_host() {
    router_.reset();
    bridge_.reset();
    store_.reset();
  }

  void add_routes(httplib::Server& s) {
    auto count = [this](const httplib::Request& request) {
      std::lock_guard lock(hits_mutex_);
      ++hits_[request.path];
    };
    s.Get("/hello", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      r.set_header("X-Multi", "one");
      r.set_header("X-Multi", "two");
      r.set_content("hello", "text/plain");
    });
    s.Get("/big", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      r.set_content(pattern_bytes(std::stoul(q.get_param_value("n"))), "application/octet-stream");
    });
    s.Get("/chunked", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      r.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        // Eleven pieces of uneven size, 170,017 bytes in all.
        static const std::string all = pattern_bytes(170017);
        size_t piece = 17 + (offset % 3) * 20000;
        size_t n = std::min(piece, all.size() - offset);
        sink.write(all.data() + offset, n);
        if (offset + n == all.size()) sink.done();
        return true;
      });
    });
    s.Post("/echo", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      r.set_header("X-Seen-Method", q.method);
      r.set_header("X-Seen-Test", q.get_header_value("X-Test"));
      r.set_content(q.body, q.get_header_value("Content-Type").c_str());
    });
    s.Get("/slow", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      for (int i = 0; i < 500 && !release_slow_; ++i) std::this_thread::sleep_for(10ms);
      r.set_content("late", "text/plain");
    });
    s.Get("/barrier", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      int wanted = std::stoi(q.get_param_value("n"));
      ++arrived_;
      bool together = false;
      for (int i = 0; i < 500 && !(together = arrived_ >= wanted); ++i) std::this_thread::sleep_for(10ms);
      r.set_content(together ? "together" : "alone", "text/plain");
    });
    s.Get("/redirect", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      r.set_redirect(q.get_param_value("to"), std::stoi(q.get_param_value("code")));
    });
    s.Get("/set-cookies", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      r.set_header("Set-Cookie", "sid=abc123; Max-Age=3600; Path=/; Secure; HttpOnly");
      r.set_header("Set-Cookie", "sess=xyz; Path=/; Secure; HttpOnly; SameSite=Lax");
      r.set_content("ok", "text/plain");
    });
    s.Get("/echo-cookie", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      r.set_content(q.get_header_value("Cookie"), "text/plain");
    });
  }

  int hits(const std::string& path) {
    std::lock_guard lock(hits_mutex_);
    return hits_[path];
  }

  std::string url(const std::string& path) const { return server_->origin() + path; }

  // http.fetch + http.fetch_send; the outcome of the send.
  Outcome exchange(const CallerInfo& caller, json request) {
    Outcome started = call(*router_, caller, "http.fetch", request);
    if (!started.ok) return started;
    return call(*router_, caller, "http.fetch_send", {{"rid", started.value["rid"]}});
  }

  // Reads a body to its end; every chunk must follow the chunk format.
  std::string read_all(const CallerInfo& caller, const json& body_id, size_t* reads = nullptr) {
    std::string body;
    for (size_t count = 1;; ++count) {
      Outcome chunk = call(*router_, caller, "http.fetch_read_body", {{"bodyId", body_id}});
      if (!chunk.ok) {
        ADD_FAILURE() << "read failed: " << chunk.error;
        return body;
      }
      std::string bytes = unbase64(chunk.value.get<std::string>());
      EXPECT_FALSE(bytes.empty()) << "a chunk always carries its flag byte";
      if (bytes.empty()) return body;
      EXPECT_LE(bytes.size(), HttpBridgeConfig{}.max_reply_bytes + 1);
      char flag = bytes.back();
      bytes.pop_back();
      if (flag == 1) {
        EXPECT_TRUE(bytes.empty()) << "the end flag comes with no data";
        if (reads) *reads = count;
        return body;
      }
      EXPECT_EQ(flag, 0);
      EXPECT_FALSE(bytes.empty()) << "a chunk that is not the end carries data";
      body += bytes;
    }
  }

  static std::optional<std::string> header(const json& response, const std::string& name) {
    for (const auto& pair : response["headers"]) {
      if (g_ascii_strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0)
        return pair[1].get<std::string>();
    }
    return std::nullopt;
  }

  static inline std::unique_ptr<TempDir> cert_dir_;
  static inline std::unique_ptr<TestCertificates> certificates_;
  TempDir data_;
  std::unique_ptr<TlsTestServer> server_;
  std::unique_ptr<CookieStore> store_;
  std::shared_ptr<HttpBridge> bridge_;
  std::unique_ptr<CommandRouter> router_;
  std::mutex hits_mutex_;
  std::map<std::string, int> hits_;
  std::atomic<bool> release_slow_{false};
  std::atomic<int> arrived_{0};
};

TEST_F(HttpBridgeTest, AnswersWithStatusHeadersAsPairsAndFinalUrl) {
  Outcome response = exchange(
      kMain, {{"method", "GET"}, {"url", url("/hello")}, {"headers", json::array()}, {"body", nullptr}});
  ASSERT_TRUE(response.ok) << response.error;
  EXPECT_EQ(response.value["status"], 200);
  EXPECT_EQ(response.value["statusText"], "OK");
  EXPECT_EQ(response.value["url"], url("/hello"));
  EXPECT_TRUE(response.value["rid"].is_number());
  std::vector<std::string> multi;
  for (const auto& pair : response.value["headers"]) {
    ASSERT_TRUE(pair.is_array() && pair.size() == 2);
    if (pair[0] == "X-Multi") multi.push_back(pair[1]);
  }
  EXPECT_EQ(multi, (std::vector<std::string>{"one", "two"})) << "repeated headers stay separate pairs";
  EXPECT_EQ(read_all(kMain, response.value["bodyId"]), "hello");
  // A finished body is gone.
  Outcome again = call(*router_, kMain, "http.fetch_read_body", {{"bodyId", response.value["bodyId"]}});
  EXPECT_FALSE(again.ok);
}

TEST_F(HttpBridgeTest, BodiesArriveInChunksAndReassembleExactly) {
  struct Row {
    std::string path;
    size_t size;
  } rows[] = {{"/big?n=0", 0},
              {"/big?n=1", 1},
              {"/big?n=65536", 65536},
              {"/big?n=1000003", 1000003},
              {"/chunked", 170017}};
  for (const auto& row : rows) {
    Outcome response = exchange(kMain, {{"method", "GET"}, {"url", url(row.path)}});
    ASSERT_TRUE(response.ok) << row.path << ": " << response.error;
    size_t reads = 0;
    std::string body = read_all(kMain, response.value["bodyId"], &reads);
    EXPECT_EQ(body.size(), row.size) << row.path;
    EXPECT_TRUE(body == pattern_bytes(row.size)) << row.path << ": bytes differ";
    if (row.size > 0) {
      size_t cap = HttpBridgeConfig{}.max_reply_bytes;
      EXPECT_GE(reads, 1 + (row.size + cap - 1) / cap) << row.path;
    }
    std::printf("[measure] %s: %zu bytes in %zu reads\n", row.path.c_str(), row.size, reads);
  }
}

TEST_F(HttpBridgeTest, RequestBodyAndHeadersReachTheServer) {
  std::string payload = pattern_bytes(300000);
  payload[5] = '\0';
  Outcome response =
      exchange(kMain, {{"method", "POST"},
                       {"url", url("/echo")},
                       {"headers", json::array({json::array({"Content-Type", "application/x-test"}),
                                                json::array({"X-Test", "yes"})})},
                       {"body", base64(payload)}});
  ASSERT_TRUE(response.ok) << response.error;
  EXPECT_EQ(header(response.value, "X-Seen-Method"), "POST");
  EXPECT_EQ(header(response.value, "X-Seen-Test"), "yes");
  EXPECT_EQ(header(response.value, "Content-Type"), "application/x-test");
  EXPECT_TRUE(read_all(kMain, response.value["bodyId"]) == payload);
}

TEST_F(HttpBridgeTest, MalformedStartsAreRefusedWithAReason) {
  struct Row {
    json args;
    std::string error;
  } rows[] = {
      {{{"method", "GET"}, {"url", url("/hello")}, {"body", "not base64!"}},
       "body must be base64 text or null"},
      {{{"method", "GET"}, {"url", url("/hello")}, {"body", "QUJD="}}, "body must be base64 text or null"},
      {{{"method", "GET"}, {"url", url("/hello")}, {"body", 12}}, "body must be base64 text or null"},
      {{{"method", "GE T"}, {"url", url("/hello")}}, "invalid method"},
      {{{"method", "GET"}, {"url", url("/hello")}, {"headers", json::array({json::array({"X-A"})})}},
       "headers must be a list of [name, value] pairs"},
      {{{"method", "GET"},
        {"url", url("/hello")},
        {"headers", json::array({json::array({"X-A", "1\r\nX-Injected: 1"})})}},
       "invalid header \"X-A\""},
      {{{"method", "GET"},
        {"url", url("/hello")},
        {"headers", json::array({json::array({"Bad Name", "1"})})}},
       "invalid header \"Bad Name\""},
      {{{"method", "GET"}, {"url", url("/hello")}, {"maxRedirections", -1}}, "invalid maxRedirections"},
      {{{"method", "GET"}, {"url", url("/hello")}, {"proxy", {{"all", "http://evil:8080"}}}},
       "proxy settings are not supported"},
      {{{"method", "GET"}, {"url", url("/hello")}, {"danger", {{"acceptInvalidCerts", true}}}},
       "certificate checks cannot be relaxed"},
      {{{"method", "GET"}, {"url", url("/hello")}, {"danger", {{"acceptInvalidHostnames", true}}}},
       "certificate checks cannot be relaxed"},
  };
  for (const auto& row : rows) {
    Outcome started = call(*router_, kMain, "http.fetch", row.args);
    EXPECT_FALSE(started.ok) << row.args.dump();
    EXPECT_EQ(started.error, row.error) << row.args.dump();
  }
  // Relaxations that relax nothing are accepted.
  Outcome plain =
      exchange(kMain, {{"method", "GET"},
                       {"url", url("/hello")},
                       {"proxy", nullptr},
                       {"danger", {{"acceptInvalidCerts", false}, {"acceptInvalidHostnames", false}}}});
  EXPECT_TRUE(plain.ok) << plain.error;
  EXPECT_EQ(hits("/hello"), 1);
}

TEST_F(HttpBridgeTest, RefusedUrlsAndRedirectsSendNoRequest) {
  std::string port = std::to_string(server_->port());
  for (const std::string& refused :
       {"http://localhost:" + port + "/hello", "https://127.0.0.1:" + port + "/hello",
        "https://localhost:" + port + "@127.0.0.1:" + port + "/hello"}) {
    Outcome started = call(*router_, kMain, "http.fetch", {{"method", "GET"}, {"url", refused}});
    EXPECT_FALSE(started.ok) << refused;
    EXPECT_EQ(started.error, "url not allowed on the configured scope: " + refused);
  }
  // A redirect out of the scope is not followed: the target never sees a request.
  std::string outside = "https://127.0.0.1:" + port + "/hello";
  Outcome redirected = exchange(kMain, {{"method", "GET"}, {"url", url("/redirect?code=302&to=" + outside)}});
  EXPECT_FALSE(redirected.ok);
  EXPECT_EQ(redirected.error, "url not allowed on the configured scope: " + outside);
  EXPECT_EQ(hits("/redirect"), 1);
  EXPECT_EQ(hits("/hello"), 0);

  // Inside the scope it is followed and the final URL reported.
  Outcome followed = exchange(kMain, {{"method", "GET"}, {"url", url("/redirect?code=307&to=/hello")}});
  ASSERT_TRUE(followed.ok) << followed.error;
  EXPECT_EQ(followed.value["status"], 200);
  EXPECT_EQ(followed.value["url"], url("/hello"));
  EXPECT_EQ(hits("/hello"), 1);

  // With redirects switched off the page sees the redirect itself.
  Outcome manual = exchange(
      kMain, {{"method", "GET"}, {"url", url("/redirect?code=302&to=/hello")}, {"maxRedirections", 0}});
  ASSERT_TRUE(manual.ok) << manual.error;
  EXPECT_EQ(manual.value["status"], 302);
  EXPECT_EQ(hits("/hello"), 1);
}

TEST_F(HttpBridgeTest, RequestsRunConcurrently) {
  // The server answers "together" only when all four requests are inside it at the same time.
  constexpr int kCount = 4;
  std::vector<std::shared_ptr<Outcome>> sends;
  for (int i = 0; i < kCount; ++i) {
    Outcome started = call(*router_, kMain, "http.fetch",
                           {{"method", "GET"}, {"url", url("/barrier?n=" + std::to_string(kCount))}});
    ASSERT_TRUE(started.ok) << started.error;
    sends.push_back(start_call(*router_, kMain, "http.fetch_send", {{"rid", started.value["rid"]}}));
  }
  for (auto& send : sends) {
    ASSERT_TRUE(wait_for(send, 15s));
    ASSERT_TRUE(send->ok) << send->error;
    EXPECT_EQ(read_all(kMain, send->value["bodyId"]), "together");
  }
}

TEST_F(HttpBridgeTest, CancelStopsRequestsAndBodies) {
  // In flight: the send fails at once, long before the server would answer.
  Outcome started = call(*router_, kMain, "http.fetch", {{"method", "GET"}, {"url", url("/slow")}});
  ASSERT_TRUE(started.ok);
  auto send = start_call(*router_, kMain, "http.fetch_send", {{"rid", started.value["rid"]}});
  ASSERT_TRUE(spin_until([&] { return hits("/slow") == 1; }));
  auto before = std::chrono::steady_clock::now();
  Outcome cancelled = call(*router_, kMain, "http.fetch_cancel", {{"rid", started.value["rid"]}});
  EXPECT_TRUE(cancelled.ok);
  ASSERT_TRUE(wait_for(send, 3s));
  EXPECT_FALSE(send->ok);
  EXPECT_EQ(send->error, "Request cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);

  // Before sending: nothing goes out.
  Outcome unsent = call(*router_, kMain, "http.fetch", {{"method", "GET"}, {"url", url("/hello")}});
  ASSERT_TRUE(unsent.ok);
  EXPECT_TRUE(call(*router_, kMain, "http.fetch_cancel", {{"rid", unsent.value["rid"]}}).ok);
  Outcome late_send = call(*router_, kMain, "http.fetch_send", {{"rid", unsent.value["rid"]}});
  EXPECT_FALSE(late_send.ok);
  EXPECT_EQ(hits("/hello"), 0);

  // Body: after one chunk the rest is dropped and further reads fail.
  Outcome big = exchange(kMain, {{"method", "GET"}, {"url", url("/big?n=2000000")}});
  ASSERT_TRUE(big.ok);
  Outcome first = call(*router_, kMain, "http.fetch_read_body", {{"bodyId", big.value["bodyId"]}});
  ASSERT_TRUE(first.ok);
  EXPECT_TRUE(call(*router_, kMain, "http.fetch_cancel_body", {{"bodyId", big.value["bodyId"]}}).ok);
  EXPECT_FALSE(call(*router_, kMain, "http.fetch_read_body", {{"bodyId", big.value["bodyId"]}}).ok);
  // Cancelling twice, or an unknown id, is harmless.
  EXPECT_TRUE(call(*router_, kMain, "http.fetch_cancel_body", {{"bodyId", big.value["bodyId"]}}).ok);
  EXPECT_TRUE(call(*router_, kMain, "http.fetch_cancel", {{"rid", 987654}}).ok);
}

TEST_F(HttpBridgeTest, IdsBelongToTheWindowThatStartedTheRequest) {
  Outcome started = call(*router_, kMain, "http.fetch", {{"method", "GET"}, {"url", url("/hello")}});
  ASSERT_TRUE(started.ok);
  Outcome stolen_send = call(*router_, kSecond, "http.fetch_send", {{"rid", started.value["rid"]}});
  EXPECT_EQ(stolen_send.error, "command http.fetch_send not allowed");
  EXPECT_EQ(hits("/hello"), 0);

  Outcome response = call(*router_, kMain, "http.fetch_send", {{"rid", started.value["rid"]}});
  ASSERT_TRUE(response.ok);
  Outcome stolen_read =
      call(*router_, kSecond, "http.fetch_read_body", {{"bodyId", response.value["bodyId"]}});
  EXPECT_EQ(stolen_read.error, "command http.fetch_read_body not allowed");
  Outcome stolen_cancel =
      call(*router_, kSecond, "http.fetch_cancel_body", {{"bodyId", response.value["bodyId"]}});
  EXPECT_EQ(stolen_cancel.error, "command http.fetch_cancel_body not allowed");
  EXPECT_EQ(read_all(kMain, response.value["bodyId"]), "hello") << "the owner still reads its body";

  // A window that goes away takes its requests and bodies with it.
  Outcome orphan = exchange(kSecond, {{"method", "GET"}, {"url", url("/hello")}});
  ASSERT_TRUE(orphan.ok);
  bridge_->release_window("window-2");
  EXPECT_FALSE(call(*router_, kSecond, "http.fetch_read_body", {{"bodyId", orphan.value["bodyId"]}}).ok);
}

TEST_F(HttpBridgeTest, TrustAddsTheExtraCaToTheSystemBundleAndNeverSkipsChecks) {
  // Without the extra CA the system trust alone rejects the test server.
  stop_host();
  start_host("");
  Outcome untrusted = exchange(kMain, {{"method", "GET"}, {"url", url("/hello")}});
  EXPECT_FALSE(untrusted.ok);
  EXPECT_NE(untrusted.error.find("certificate"), std::string::npos) << untrusted.error;
  EXPECT_EQ(hits("/hello"), 0);

  // An unusable extra CA is an error at start, never a silent fallback.
  CookieStore store(data_.file("other/.cookies"));
  HttpBridgeConfig missing;
  missing.extra_ca_file = data_.file("no-such-ca.pem");
  EXPECT_FALSE(
      HttpBridge::create(HttpScope::from_service_url(server_->origin()).value(), store, missing).ok());
  std::ofstream(data_.file("junk.pem")) << "not a certificate";
  HttpBridgeConfig junk;
  junk.extra_ca_file = data_.file("junk.pem");
  EXPECT_FALSE(HttpBridge::create(HttpScope::from_service_url(server_->origin()).value(), store, junk).ok());
}

TEST_F(HttpBridgeTest, SessionAndDatedCookiesSurviveARestart) {
  Outcome set = exchange(kMain, {{"method", "GET"}, {"url", url("/set-cookies")}});
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_FALSE(header(set.value, "Set-Cookie").has_value()) << "cookies stay in the host's store";
  read_all(kMain, set.value["bodyId"]);

  // "Restart": everything goes, a new store loads from the file.
  stop_host();
  struct stat info {};
  ASSERT_EQ(stat(data_.file("cache/.cookies").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  start_host(certificates_->ca_file.string());
  EXPECT_EQ(store_->loaded_count(), 2u);

  Outcome echoed = exchange(kMain, {{"method", "GET"}, {"url", url("/echo-cookie")}});
  ASSERT_TRUE(echoed.ok) << echoed.error;
  std::string cookie_header = read_all(kMain, echoed.value["bodyId"]);
  EXPECT_NE(cookie_header.find("sid=abc123"), std::string::npos) << cookie_header;
  EXPECT_NE(cookie_header.find("sess=xyz"), std::string::npos) << "session cookie kept: " << cookie_header;
}

}  // namespace
}  // namespace mavoli
