// The HTTP bridge end to end against a local TLS server: scope, bodies in chunks, concurrency,
// cancellation, window ownership, trust, and the cookie store across a restart.
#include <sys/stat.h>

#include <map>
#include <set>
#include <mutex>

#include "body_pipe.h"
#include "bridge_test_support.h"
#include "file_handles.h"
#include "http_bridge.h"
#include "http_stream_route.h"
#include "saved_downloads.h"

namespace mavoli {
namespace {

using nlohmann::json;
using namespace mavoli::testing;
using namespace std::chrono_literals;

// Runs the bridge against an HTTPS server in the same process, with a new server and host for each
// fixture test. Requests take two routes: router commands, where http.fetch gives a rid,
// http.fetch_send a bodyId and repeated reads the bytes; and start_stream, where a one-use ticket
// leads to a head with a body stream. The server counts hits per path, which lets a test prove
// that a refused request never arrived. Tests at the end call the helpers for names, stream
// addresses, pipes and file handles directly, without a server.
const CallerInfo kMain{"main", "app://localhost/index.html", true};
const CallerInfo kSecond{"window-2", "app://localhost/index.html", true};

// Byte i is (i * 31 + 7) mod 256, so the data starts 7, 38, 69 and repeats after 256 bytes. The
// content depends on nothing but the position, so a receiver that knows the size can rebuild the
// expected bytes, as the /form route does. A shift by anything but a multiple of 256 shows up as a
// difference.
std::string pattern_bytes(size_t size) {
  std::string out(size, '\0');
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 31 + 7) & 0xff);
  return out;
}

// Holds both sides of the conversation: the server with its counters, and the host made of cookie
// store, bridge and router. The host can be stopped and started again within one test while data_
// and the server stay, which is how a restart is played out with the same cookie file and the same
// origin.
class HttpBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cert_dir_ = std::make_unique<TempDir>();
    certificates_ = std::make_unique<TestCertificates>(make_test_certificates(cert_dir_->path()));
  }
  // The certificates go before the directory they were made in.
  static void TearDownTestSuite() {
    certificates_.reset();
    cert_dir_.reset();
  }

  void SetUp() override {
    // The server has to exist before the host, because start_host builds the scope from its
    // origin, port included.
    server_ = std::make_unique<TlsTestServer>(*certificates_, [this](httplib::Server& s) { add_routes(s); });
    start_host(certificates_->ca_file.string());
  }

  void TearDown() override {
    stop_host();
    // Handlers may still be looping in /slow or taking in a body in /slow-sink. The flag lets them
    // leave before the server is destroyed; without it a /slow handler could run on for up to 500
    // × 10 ms = 5 seconds.
    release_slow_ = true;
    server_.reset();
  }

  // Builds the host in dependency order: the store first, since the bridge is created on a
  // reference to it, then the bridge, then the router whose policy and commands refer to the
  // bridge. An empty extra_ca leaves the system trust on its own.
  void start_host(const std::string& extra_ca) {
    store_ = std::make_unique<CookieStore>(data_.file("cache/.cookies"), 20ms);
    auto scope = HttpScope::from_service_url(server_->origin()).value();
    HttpBridgeConfig config;
    config.extra_ca_file = extra_ca;
    auto bridge = HttpBridge::create(scope, *store_, config);
    ASSERT_TRUE(bridge.ok()) << bridge.error();
    bridge_ = bridge.value();
    router_ = std::make_unique<CommandRouter>();
    // The policy asks the bridge which window owns an id, but through a weak pointer, so the
    // router does not keep the bridge alive. The quitting test depends on this when it drops
    // bridge_ while the router stays in use.
    router_->set_policy(make_command_policy(scope.checker(), std::weak_ptr<const HttpHandleOwners>(bridge_)));
    bridge_->register_commands(*router_);
  }

  // Takes the host down in the reverse order of start_host; the store goes last because the bridge
  // works on a reference to it. Tests that read the cookie file do so after this returns.
  void stop_host() {
    router_.reset();
    bridge_.reset();
    store_.reset();
  }

  void add_routes(httplib::Server& s) {
    // Handlers run on the server's threads while the test reads the counters, hence the lock. The
    // handlers below capture this lambda by value, because the local is gone by the time they are
    // called.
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
        // The offset picks the size: at offset 0 the piece is 17 bytes, at offset 17 it is 17 + 2
        // * 20000 = 40017, since 17 % 3 is 2. The min below trims the last piece, at offset
        // 160085, to the remaining 9932 bytes.
        size_t piece = 17 + (offset % 3) * 20000;
        size_t n = std::min(piece, all.size() - offset);
        sink.write(all.data() + offset, n);
        // A chunked answer announces no length, so the end has to be signalled here.
        if (offset + n == all.size()) sink.done();
        return true;
      });
    });
    s.Post("/echo", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      // The request's method and header are copied into answer headers under other names, so a
      // test can see what really reached the server.
      r.set_header("X-Seen-Method", q.method);
      r.set_header("X-Seen-Test", q.get_header_value("X-Test"));
      r.set_content(q.body, q.get_header_value("Content-Type").c_str());
    });
    s.Get("/slow", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      // Holds the answer back for up to 5 seconds, which gives tests time to cancel or quit while
      // the request is in flight.
      for (int i = 0; i < 500 && !release_slow_; ++i) std::this_thread::sleep_for(10ms);
      r.set_content("late", "text/plain");
    });
    s.Get("/barrier", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      int wanted = std::stoi(q.get_param_value("n"));
      // The counter goes up and never down, so a request sees the wanted number only if the others
      // arrive during its own wait. Requests sent one after another would leave the first waiting
      // its full 5 seconds, alone.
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
      // One cookie with a lifetime and one without: the restart test needs both kinds, since a
      // session cookie has no expiry date to be saved with.
      r.set_header("Set-Cookie", "sid=abc123; Max-Age=3600; Path=/; Secure; HttpOnly");
      r.set_header("Set-Cookie", "sess=xyz; Path=/; Secure; HttpOnly; SameSite=Lax");
      r.set_content("ok", "text/plain");
    });
    s.Put("/store", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      // Type and length are reported in separate headers because the answer has a Content-Type and
      // Content-Length of its own.
      r.set_header("X-Seen-Type", q.get_header_value("Content-Type"));
      r.set_header("X-Seen-Length", q.get_header_value("Content-Length"));
      r.set_content(q.body, "application/octet-stream");
    });
    // Takes the body in slowly, so an upload is still going out when the test cancels it.
    s.Put("/slow-sink", [=, this](const httplib::Request& q, httplib::Response& r, const httplib::ContentReader& reader) {
      count(q);
      reader([this](const char*, size_t length) {
        // The running total tells a test that the body has started to arrive and, after a cancel,
        // that it did not arrive whole. Returning false once the flag is set ends the reading, so
        // teardown need not wait for the rest.
        slow_sink_bytes_ += length;
        if (!release_slow_) std::this_thread::sleep_for(5ms);
        return !release_slow_.load();
      });
      r.set_content("stored", "text/plain");
    });
    s.Post("/form", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      json parts = json::object();
      for (const auto& [name, file] : q.files) {
        // Describes each part instead of sending it back. The "same" entry compares the content
        // with the pattern for its size, so it is meaningful for parts filled by pattern_bytes and
        // not for plain text values.
        parts[name] = {{"filename", file.filename}, {"type", file.content_type}, {"size", file.content.size()},
                       {"same", file.content == pattern_bytes(file.content.size())}};
      }
      r.set_content(parts.dump(), "application/json");
    });
    s.Get("/cut", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      // Promises more than it sends, then the connection ends.
      r.set_content_provider(1000000, "application/octet-stream",
                             [](size_t offset, size_t, httplib::DataSink& sink) {
                               // The first call, at offset 0, sends 300,000 of the promised
                               // 1,000,000 bytes. The next call has a larger offset and returns
                               // false, which makes the server give up on the answer with 700,000
                               // bytes still owed.
                               if (offset > 0) return false;
                               std::string half = pattern_bytes(300000);
                               sink.write(half.data(), half.size());
                               return true;
                             });
    });
    s.Get("/named", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      // The suggested name carries a folder prefix, which must not survive: the download test
      // expects the file as "Site plan" in its own folder.
      r.set_header("Content-Disposition", "attachment; filename=\"../Site plan.pdf\"");
      r.set_content("PDFDATA", "application/pdf");
    });
    s.Get("/echo-cookie", [=, this](const httplib::Request& q, httplib::Response& r) {
      count(q);
      // Sends the Cookie header back as the body, the one place where a test can see which cookies
      // the host attached.
      r.set_content(q.get_header_value("Cookie"), "text/plain");
    });
  }

  int hits(const std::string& path) {
    std::lock_guard lock(hits_mutex_);
    // A path that was never requested gets an entry of 0 here, so tests can ask for it without a
    // check.
    return hits_[path];
  }

  std::string url(const std::string& path) const { return server_->origin() + path; }

  // http.fetch + http.fetch_send; the outcome of the send.
  Outcome exchange(const CallerInfo& caller, json request) {
    Outcome started = call(*router_, caller, "http.fetch", request);
    // A refusal at the start is handed back as it is, so callers find the error in one place
    // whichever of the two steps failed.
    if (!started.ok) return started;
    return call(*router_, caller, "http.fetch_send", {{"rid", started.value["rid"]}});
  }

  // Reads a body to its end; every chunk must follow the chunk format.
  std::string read_all(const CallerInfo& caller, const json& body_id, size_t* reads = nullptr) {
    std::string body;
    // The count starts at 1 and includes the final read that carries the end flag, so a body of
    // one chunk takes two reads.
    for (size_t count = 1;; ++count) {
      Outcome chunk = call(*router_, caller, "http.fetch_read_body", {{"bodyId", body_id}});
      if (!chunk.ok) {
        ADD_FAILURE() << "read failed: " << chunk.error;
        return body;
      }
      // The last byte of a decoded chunk is a flag, 0 for data and 1 for the end. The text "hello"
      // can arrive as its five bytes plus a 0, followed by a read that holds a single 1.
      std::string bytes = unbase64(chunk.value.get<std::string>());
      EXPECT_FALSE(bytes.empty()) << "a chunk always carries its flag byte";
      if (bytes.empty()) return body;
      // The limit applies to the data alone; the extra one is the flag byte.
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

  // The scheme path: a fresh ticket for `caller`, then start_stream; waits for the head.
  Expected<StreamedHead> stream(const CallerInfo& caller, json request, std::string body = {}) {
    // The minting goes through the router like a page's own call, and the reply is a list even for
    // a single ticket.
    Outcome minted = call(*router_, caller, "http.stream_tickets", {{"count", 1}});
    if (!minted.ok) return Failure{"no ticket: " + minted.error};
    return stream_with(caller.window_label, minted.value[0].get<std::string>(), std::move(request), body);
  }

  Expected<StreamedHead> stream_with(const std::string& window, const std::string& ticket, json request,
                                     const std::string& body = {}) {
    // Two layers with different meanings: an empty optional means that the callback has not run
    // yet, while the Expected inside says whether the request succeeded.
    std::optional<Expected<StreamedHead>> answer;
    // An empty body still becomes a GBytes of size 0. The bridge has to treat that as no body, or
    // requests with a bodyFile sent through this helper would be refused for having two.
    g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
    bridge_->start_stream(window, ticket, request, bytes, [&](Expected<StreamedHead> head) { answer.emplace(std::move(head)); });
    if (!spin_until([&] { return answer.has_value(); })) return Failure{"no answer in time"};
    return std::move(*answer);
  }

  // Reads a streamed body to its end (on this thread; the network thread keeps feeding the pipe).
  static Expected<std::string> drain(GInputStream* body) {
    std::string all;
    char buffer[65536];
    for (;;) {
      g_autoptr(GError) error = nullptr;
      gssize n = g_input_stream_read(body, buffer, sizeof buffer, nullptr, &error);
      // The reader reports a broken transfer as a negative count and a complete one as 0. Keeping
      // them apart is what lets a test tell a cut body from a short one.
      if (n < 0) return Failure{error->message};
      if (n == 0) return all;
      all.append(buffer, static_cast<size_t>(n));
    }
  }

  // Returns the first match and ignores case, as HTTP header names do. This one reads the head of
  // a streamed answer; the JSON version below does the same for replies to http.fetch_send.
  static std::optional<std::string> header_of(const StreamedHead& head, const std::string& name) {
    for (const auto& [key, value] : head.headers) {
      if (g_ascii_strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    }
    return std::nullopt;
  }

  static std::optional<std::string> header(const json& response, const std::string& name) {
    for (const auto& pair : response["headers"]) {
      if (g_ascii_strcasecmp(pair[0].get<std::string>().c_str(), name.c_str()) == 0)
        return pair[1].get<std::string>();
    }
    return std::nullopt;
  }

  // Shared by the whole suite and set up once; the other members belong to a single test.
  static inline std::unique_ptr<TempDir> cert_dir_;
  static inline std::unique_ptr<TestCertificates> certificates_;
  TempDir data_;
  std::unique_ptr<TlsTestServer> server_;
  std::unique_ptr<CookieStore> store_;
  // Shared because the policy keeps a weak pointer to it and the saved downloads are given it too.
  // The fixture's reset is meant to end its life.
  std::shared_ptr<HttpBridge> bridge_;
  std::unique_ptr<CommandRouter> router_;
  std::mutex hits_mutex_;
  std::map<std::string, int> hits_;
  // Set by the test thread in TearDown and read by handlers on server threads, so it has to be
  // atomic, like the two counters below.
  std::atomic<bool> release_slow_{false};
  std::atomic<size_t> slow_sink_bytes_{0};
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
  // The list is compared in order, so swapped or comma-joined values would fail as well.
  EXPECT_EQ(multi, (std::vector<std::string>{"one", "two"})) << "repeated headers stay separate pairs";
  EXPECT_EQ(read_all(kMain, response.value["bodyId"]), "hello");
  // A finished body is gone.
  Outcome again = call(*router_, kMain, "http.fetch_read_body", {{"bodyId", response.value["bodyId"]}});
  EXPECT_FALSE(again.ok);
}

// The sizes cover an empty body, a single byte, a power of two and a large odd size, plus an
// answer without an announced length.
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
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both bodies, up to a
    // megabyte each.
    EXPECT_TRUE(body == pattern_bytes(row.size)) << row.path << ": bytes differ";
    if (row.size > 0) {
      size_t cap = HttpBridgeConfig{}.max_reply_bytes;
      // The fewest reads possible are the size divided by the cap, rounded up, plus one for the
      // end flag. A body of exactly cap bytes gives 1 + 1 = 2 and one byte more gives 3. More
      // reads are fine, since a chunk may hold less than the cap.
      EXPECT_GE(reads, 1 + (row.size + cap - 1) / cap) << row.path;
    }
    std::printf("[measure] %s: %zu bytes in %zu reads\n", row.path.c_str(), row.size, reads);
  }
}

TEST_F(HttpBridgeTest, ABodySentInPiecesArrivesWhole) {
  std::string payload = pattern_bytes(2500001);
  Outcome started = call(*router_, kMain, "http.fetch", {{"method", "POST"}, {"url", url("/echo")}});
  ASSERT_TRUE(started.ok);
  json rid = started.value["rid"];
  // The payload goes out as two pieces of 1,000,000 bytes and one of 500,001. Each reply gives the
  // total so far, so the expected values are 1000000, 2000000 and, cut by the min, 2500001.
  for (size_t offset = 0; offset < payload.size(); offset += 1000000) {
    Outcome piece = call(*router_, kMain, "http.fetch_append_body",
                         {{"rid", rid}, {"data", base64(payload.substr(offset, 1000000))}});
    ASSERT_TRUE(piece.ok) << piece.error;
    EXPECT_EQ(piece.value["bytes"], std::min(offset + 1000000, payload.size()));
  }
  // The data is valid base64, so the refusal can come from nothing but the ownership of the rid.
  EXPECT_EQ(call(*router_, kSecond, "http.fetch_append_body", {{"rid", rid}, {"data", "QQ=="}}).error,
            "command http.fetch_append_body not allowed");
  // A bad piece is refused without harming what was already collected: the comparison after the
  // send would show any stray or missing byte.
  EXPECT_FALSE(call(*router_, kMain, "http.fetch_append_body", {{"rid", rid}, {"data", "not base64"}}).ok);
  Outcome response = call(*router_, kMain, "http.fetch_send", {{"rid", rid}});
  ASSERT_TRUE(response.ok) << response.error;
  EXPECT_TRUE(read_all(kMain, response.value["bodyId"]) == payload);
  EXPECT_FALSE(call(*router_, kMain, "http.fetch_append_body", {{"rid", rid}, {"data", "QQ=="}}).ok)
      << "nothing is added once the request went";
}

TEST_F(HttpBridgeTest, RequestBodyAndHeadersReachTheServer) {
  std::string payload = pattern_bytes(300000);
  // The pattern has its first zero byte only at index 231. One near the front makes sure that code
  // treating the body as a C string would cut it after five bytes.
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
    // These requests already fail at http.fetch, before a rid is given out. In the base64 rows,
    // "QUJD=" is a valid group of four followed by one padding character too many; in the header
    // row, the line break in the value would otherwise start a second header.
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
  // The one hit belongs to the accepted request, which shows that none of the refused rows reached
  // the server.
  EXPECT_EQ(hits("/hello"), 1);
}

TEST_F(HttpBridgeTest, HeadersTheFetchStandardForbidsAreRefused) {
  // Framing, connection, identity and proxy headers belong to libsoup and the cookie store.
  for (const std::string name : {"Host", "content-length", "Transfer-Encoding", "CONNECTION", "Cookie",
                                 "Cookie2", "Origin", "Referer", "Keep-Alive", "TE", "Upgrade",
                                 "Proxy-Authorization", "Sec-Fetch-Site", "Accept-Encoding", "Expect"}) {
    Outcome started = call(*router_, kMain, "http.fetch",
                           {{"method", "POST"},
                            {"url", url("/echo")},
                            {"headers", json::array({json::array({name, "x"})})}});
    // The comparison ignores case but the error repeats the name as the caller wrote it, so
    // "CONNECTION" comes back in capitals.
    EXPECT_EQ(started.error, "forbidden header \"" + name + "\"") << name;
  }
  EXPECT_EQ(hits("/echo"), 0);
  // Ordinary headers, including ones that merely start like a forbidden name, still go out.
  Outcome allowed = exchange(kMain, {{"method", "POST"},
                                     {"url", url("/echo")},
                                     {"headers", json::array({json::array({"X-Test", "yes"}),
                                                              json::array({"Hostname", "h"}),
                                                              json::array({"Authorization", "Bearer t"})})}});
  ASSERT_TRUE(allowed.ok) << allowed.error;
  EXPECT_EQ(header(allowed.value, "X-Seen-Test"), "yes");
}

TEST_F(HttpBridgeTest, RefusedUrlsAndRedirectsSendNoRequest) {
  std::string port = std::to_string(server_->port());
  // Each URL breaks the scope in one respect: the scheme, the host, and a host hidden behind user
  // information. In the last, everything before the @ is a user name and password, so the request
  // would really go to 127.0.0.1.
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
  // The outside URL uses this server's own port and a counted path, so a redirect that was
  // followed has a counter to show up in.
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
  // Still the single hit from the followed redirect above; the 302 came back as an ordinary answer
  // and its target was left alone.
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
    // Started without waiting for the answer. With a blocking call the first request would sit at
    // the barrier for three others that had not been sent.
    sends.push_back(start_call(*router_, kMain, "http.fetch_send", {{"rid", started.value["rid"]}}));
  }
  for (auto& send : sends) {
    // The wait is longer than the barrier's own 5 seconds, so requests that failed to overlap
    // would show as "alone" and not as a timeout.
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
  // Waits until the server has the request. Cancelling earlier would test the unsent case, which
  // comes next.
  ASSERT_TRUE(spin_until([&] { return hits("/slow") == 1; }));
  auto before = std::chrono::steady_clock::now();
  Outcome cancelled = call(*router_, kMain, "http.fetch_cancel", {{"rid", started.value["rid"]}});
  EXPECT_TRUE(cancelled.ok);
  ASSERT_TRUE(wait_for(send, 3s));
  EXPECT_FALSE(send->ok);
  EXPECT_EQ(send->error, "Request cancelled");
  // The /slow route answers by itself after about 5 seconds, so an end within 2 can only come from
  // the cancel.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);

  // Before sending: nothing goes out.
  Outcome unsent = call(*router_, kMain, "http.fetch", {{"method", "GET"}, {"url", url("/hello")}});
  ASSERT_TRUE(unsent.ok);
  EXPECT_TRUE(call(*router_, kMain, "http.fetch_cancel", {{"rid", unsent.value["rid"]}}).ok);
  // The cancel removed the rid, so there is nothing left to send.
  Outcome late_send = call(*router_, kMain, "http.fetch_send", {{"rid", unsent.value["rid"]}});
  EXPECT_FALSE(late_send.ok);
  EXPECT_EQ(hits("/hello"), 0);

  // Body: after one chunk the rest is dropped and further reads fail.
  Outcome big = exchange(kMain, {{"method", "GET"}, {"url", url("/big?n=2000000")}});
  ASSERT_TRUE(big.ok);
  // One read first, so that the cancel meets a body already partly delivered and not one that
  // nobody has touched.
  Outcome first = call(*router_, kMain, "http.fetch_read_body", {{"bodyId", big.value["bodyId"]}});
  ASSERT_TRUE(first.ok);
  EXPECT_TRUE(call(*router_, kMain, "http.fetch_cancel_body", {{"bodyId", big.value["bodyId"]}}).ok);
  EXPECT_FALSE(call(*router_, kMain, "http.fetch_read_body", {{"bodyId", big.value["bodyId"]}}).ok);
  // Cancelling twice, or an unknown id, is harmless.
  EXPECT_TRUE(call(*router_, kMain, "http.fetch_cancel_body", {{"bodyId", big.value["bodyId"]}}).ok);
  // An id that nobody owns passes as a plain no-op. An id owned by another window is a different
  // case and is refused, as the next test shows.
  EXPECT_TRUE(call(*router_, kMain, "http.fetch_cancel", {{"rid", 987654}}).ok);
}

TEST_F(HttpBridgeTest, IdsBelongToTheWindowThatStartedTheRequest) {
  Outcome started = call(*router_, kMain, "http.fetch", {{"method", "GET"}, {"url", url("/hello")}});
  ASSERT_TRUE(started.ok);
  Outcome stolen_send = call(*router_, kSecond, "http.fetch_send", {{"rid", started.value["rid"]}});
  // The wording is the policy's: the router turns the call away before the command runs. That is
  // why the rid is still good for its owner below.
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
  // After this the body is gone even for the window that owned it, so a page loaded later under
  // the same label cannot pick it up.
  bridge_->release_window("window-2");
  EXPECT_FALSE(call(*router_, kSecond, "http.fetch_read_body", {{"bodyId", orphan.value["bodyId"]}}).ok);
}

TEST_F(HttpBridgeTest, TrustAddsTheExtraCaToTheSystemBundleAndNeverSkipsChecks) {
  // Without the extra CA the system trust alone rejects the test server.
  stop_host();
  // Same server and same data folder, but this time without the CA that signed the test
  // certificate.
  start_host("");
  Outcome untrusted = exchange(kMain, {{"method", "GET"}, {"url", url("/hello")}});
  EXPECT_FALSE(untrusted.ok);
  EXPECT_NE(untrusted.error.find("certificate"), std::string::npos) << untrusted.error;
  // The connection fails during the TLS handshake, before an HTTP request could be sent.
  EXPECT_EQ(hits("/hello"), 0);

  // An unusable extra CA is an error at start, never a silent fallback.
  CookieStore store(data_.file("other/.cookies"));
  HttpBridgeConfig missing;
  missing.extra_ca_file = data_.file("no-such-ca.pem");
  EXPECT_FALSE(
      HttpBridge::create(HttpScope::from_service_url(server_->origin()).value(), store, missing).ok());
  // The second kind of unusable file: it exists and can be read, but holds no certificate. Both
  // kinds must make create fail.
  std::ofstream(data_.file("junk.pem")) << "not a certificate";
  HttpBridgeConfig junk;
  junk.extra_ca_file = data_.file("junk.pem");
  EXPECT_FALSE(HttpBridge::create(HttpScope::from_service_url(server_->origin()).value(), store, junk).ok());
}

TEST_F(HttpBridgeTest, QuittingWithRequestsInFlightEndsCleanlyAndKeepsTheCookies) {
  Outcome set = exchange(kMain, {{"method", "GET"}, {"url", url("/set-cookies")}});
  ASSERT_TRUE(set.ok) << set.error;
  // Reads the body to its end, so this exchange is over and only the two below are open when the
  // host quits.
  read_all(kMain, set.value["bodyId"]);
  // One send waiting on the server and one body read waiting on the network when the host quits.
  Outcome started = call(*router_, kMain, "http.fetch", {{"method", "GET"}, {"url", url("/slow")}});
  ASSERT_TRUE(started.ok);
  auto send = start_call(*router_, kMain, "http.fetch_send", {{"rid", started.value["rid"]}});
  Outcome big = exchange(kMain, {{"method", "GET"}, {"url", url("/chunked")}});
  ASSERT_TRUE(big.ok);
  auto read = start_call(*router_, kMain, "http.fetch_read_body", {{"bodyId", big.value["bodyId"]}});
  // The request must have reached the server before the bridge goes, otherwise the test would not
  // cover a send that is truly in flight.
  ASSERT_TRUE(spin_until([&] { return hits("/slow") == 1; }));

  bridge_.reset();  // the exit clean-up: the bridge goes while its callbacks are still pending
  // The commands are still registered and must answer with an error, not touch the bridge that is
  // gone. This works because the router holds no owning reference to it.
  Outcome after = call(*router_, kMain, "http.fetch", {{"method", "GET"}, {"url", url("/hello")}});
  EXPECT_EQ(after.error, "the HTTP bridge has stopped") << "the router outlives the bridge";
  stop_host();
  // A pending call must still get an answer after bridge, router and store are gone; a page would
  // otherwise wait for it forever.
  EXPECT_TRUE(spin_until([&] { return send->answered; }, 3s));
  EXPECT_FALSE(send->ok);
  std::ifstream saved(data_.file("cache/.cookies"));
  std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  // The value belongs to the sid cookie set at the start. The file is read after stop_host, so it
  // shows what was on disk once the store was gone.
  EXPECT_NE(text.find("abc123"), std::string::npos) << "the last cookie save ran";
}

TEST_F(HttpBridgeTest, SessionAndDatedCookiesSurviveARestart) {
  Outcome set = exchange(kMain, {{"method", "GET"}, {"url", url("/set-cookies")}});
  ASSERT_TRUE(set.ok) << set.error;
  // The page must not see the cookies in the answer; the echo at the end proves that the host kept
  // them all the same.
  EXPECT_FALSE(header(set.value, "Set-Cookie").has_value()) << "cookies stay in the host's store";
  read_all(kMain, set.value["bodyId"]);

  // "Restart": everything goes, a new store loads from the file.
  stop_host();
  struct stat info {};
  ASSERT_EQ(stat(data_.file("cache/.cookies").c_str(), &info), 0);
  // The mask drops the file type bits that stat also reports. Mode 0600 lets the owner read and
  // write and nobody else, which matters because the file holds session cookies.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  start_host(certificates_->ca_file.string());
  // Both sid and sess come back. The second has no Max-Age, so an ordinary cookie jar would drop
  // it at the end of the session.
  EXPECT_EQ(store_->loaded_count(), 2u);

  Outcome echoed = exchange(kMain, {{"method", "GET"}, {"url", url("/echo-cookie")}});
  ASSERT_TRUE(echoed.ok) << echoed.error;
  std::string cookie_header = read_all(kMain, echoed.value["bodyId"]);
  EXPECT_NE(cookie_header.find("sid=abc123"), std::string::npos) << cookie_header;
  EXPECT_NE(cookie_header.find("sess=xyz"), std::string::npos) << "session cookie kept: " << cookie_header;
}

}  // namespace
}  // namespace mavoli

namespace mavoli {
namespace {

using nlohmann::json;
using namespace mavoli::testing;
using namespace std::chrono_literals;

TEST_F(HttpBridgeTest, SchemeRequestsAnswerTheHeadThenStreamTheBody) {
  struct Row {
    std::string method;
    std::string path;
    std::string body;
    size_t size;  // of the answer's body
  } rows[] = {{"GET", "/hello", "", 5},
              {"GET", "/big?n=3000001", "", 3000001},
              {"POST", "/echo", std::string("abc\0def", 7), 7},
              {"GET", "/chunked", "", 170017}};
  // The /echo row has a zero byte inside its body, hence the explicit length of 7; without it the
  // literal would end after "abc".
  for (const auto& row : rows) {
    auto head = stream(kMain, {{"method", row.method},
                               {"url", url(row.path)},
                               {"headers", json::array({json::array({"X-Test", "yes"})})}},
                       row.body);
    ASSERT_TRUE(head.ok()) << row.path << ": " << head.error();
    EXPECT_EQ(head->status, 200u);
    EXPECT_EQ(head->url, url(row.path));
    auto body = drain(head->body.get());
    ASSERT_TRUE(body.ok()) << row.path << ": " << body.error();
    EXPECT_EQ(body->size(), row.size) << row.path;
    // Only this route reflects what it was sent, so the check that body and headers arrive
    // unchanged is made here alone.
    if (row.path == "/echo") {
      EXPECT_EQ(*body, row.body);
      EXPECT_EQ(header_of(*head, "X-Seen-Test"), "yes");
    }
  }
  auto cookies = stream(kMain, {{"url", url("/set-cookies")}});
  ASSERT_TRUE(cookies.ok());
  EXPECT_FALSE(header_of(*cookies, "Set-Cookie").has_value()) << "cookies stay in the host's store";
}

TEST_F(HttpBridgeTest, ABodyCutOffMidwayFailsInsteadOfEndingCleanly) {
  auto head = stream(kMain, {{"url", url("/cut")}});
  // The head arrives in full and counts as a success. The loss shows later, when the body is read.
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_FALSE(drain(head->body.get()).ok()) << "300 kB of a promised 1 MB must not read as a whole body";
}

TEST_F(HttpBridgeTest, TicketsWorkOnceAndOnlyForTheirWindow) {
  Outcome minted = call(*router_, kMain, "http.stream_tickets", {{"count", 3}});
  ASSERT_TRUE(minted.ok) << minted.error;
  ASSERT_EQ(minted.value.size(), 3u);
  // A set drops duplicates, so three entries mean three different tickets.
  std::set<std::string> distinct;
  for (const auto& ticket : minted.value) {
    EXPECT_EQ(ticket.get<std::string>().size(), 64u);
    distinct.insert(ticket.get<std::string>());
  }
  EXPECT_EQ(distinct.size(), 3u);
  std::string ticket = minted.value[0];

  auto stolen = stream_with("window-2", ticket, {{"url", url("/hello")}});
  EXPECT_FALSE(stolen.ok());
  // The request names no method and is answered with the body of a GET route, so GET is the
  // default.
  auto used = stream_with("main", ticket, {{"url", url("/hello")}});
  ASSERT_TRUE(used.ok()) << "another window's attempt leaves the ticket to its owner: " << used.error();
  EXPECT_EQ(drain(used->body.get()).value(), "hello");
  auto again = stream_with("main", ticket, {{"url", url("/hello")}});
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "unknown or used ticket");
  // Has the length of a real ticket, so it is refused for being unknown and not for its shape.
  auto made_up = stream_with("main", std::string(64, 'a'), {{"url", url("/hello")}});
  EXPECT_FALSE(made_up.ok());
  // Of the four attempts above, just the owner's first one reached the server.
  EXPECT_EQ(hits("/hello"), 1);

  // The same scope and header rules as http.fetch; a refused request spends its ticket.
  auto outside = stream(kMain, {{"url", "https://127.0.0.1:" + std::to_string(server_->port()) + "/hello"}});
  EXPECT_EQ(outside.error(), "url not allowed on the configured scope: https://127.0.0.1:" +
                                 std::to_string(server_->port()) + "/hello");
  auto forbidden = stream(kMain, {{"url", url("/hello")}, {"headers", json::array({json::array({"Cookie", "a=b"})})}});
  EXPECT_EQ(forbidden.error(), "forbidden header \"Cookie\"");
  EXPECT_EQ(hits("/hello"), 1);

  // Asking for too many at once, or hoarding them, is refused; a page that goes drops its tickets.
  for (const json& count : {json(0), json(65), json("3"), json(nullptr)}) {
    EXPECT_FALSE(call(*router_, kMain, "http.stream_tickets", {{"count", count}}).ok) << count.dump();
  }
  Outcome spare = call(*router_, kSecond, "http.stream_tickets", {{"count", 1}});
  ASSERT_TRUE(spare.ok);
  // The ticket was never used, so its refusal below is due to the window being released.
  bridge_->release_window("window-2");
  EXPECT_FALSE(stream_with("window-2", spare.value[0], {{"url", url("/hello")}}).ok());
}

TEST_F(HttpBridgeTest, StreamCancelStopsARequestWaitingForItsHead) {
  Outcome minted = call(*router_, kMain, "http.stream_tickets", {{"count", 1}});
  std::string ticket = minted.value[0];
  std::optional<Expected<StreamedHead>> answer;
  // The callback is kept in the test's own hands, not in the stream helper, because the test has
  // to act while the request is still waiting.
  bridge_->start_stream("main", ticket, {{"url", url("/slow")}}, nullptr,
                        [&](Expected<StreamedHead> head) { answer.emplace(std::move(head)); });
  ASSERT_TRUE(spin_until([&] { return hits("/slow") == 1; }));
  // The command reports success for another window's ticket but changes nothing, unlike
  // http.fetch_cancel_body, which is refused for an id of another window.
  EXPECT_TRUE(call(*router_, kSecond, "http.stream_cancel", {{"ticket", ticket}}).ok);
  // The 300 ms are far below the 5 seconds after which /slow answers on its own, so an answer in
  // this span would mean that the wrong window had stopped the request.
  EXPECT_FALSE(spin_until([&] { return answer.has_value(); }, 300ms)) << "only the owner can cancel";
  EXPECT_TRUE(call(*router_, kMain, "http.stream_cancel", {{"ticket", ticket}}).ok);
  ASSERT_TRUE(spin_until([&] { return answer.has_value(); }, 3s));
  EXPECT_EQ(answer->error(), "Request cancelled");
}

TEST_F(HttpBridgeTest, ChosenFilesUploadFromDiskAsABodyOrAsFormParts) {
  auto files = std::make_shared<FileHandles>();
  // The lookup holds its own reference to the handle table and passes the asking window along, so
  // find can refuse a handle that belongs to another window.
  bridge_->set_file_lookup([files](std::string_view owner, std::string_view handle) { return files->find(owner, handle); });
  std::string big = pattern_bytes(5000003);
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before its handle is made.
  std::ofstream(data_.file("plan.pdf"), std::ios::binary) << big;
  std::ofstream(data_.file("note.txt"), std::ios::binary) << pattern_bytes(10);
  auto chosen = files->add("main", {data_.file("plan.pdf"), data_.file("note.txt")});
  ASSERT_EQ(chosen.size(), 2u);

  auto put = stream(kMain, {{"method", "PUT"}, {"url", url("/store")}, {"bodyFile", chosen[0].handle}});
  ASSERT_TRUE(put.ok()) << put.error();
  // The request gives no type, so it follows from the .pdf ending of the chosen file. The length
  // header shows that the size was announced up front and the body not sent in chunks.
  EXPECT_EQ(header_of(*put, "X-Seen-Type"), "application/pdf");
  EXPECT_EQ(header_of(*put, "X-Seen-Length"), "5000003");
  auto echoed = drain(put->body.get());
  ASSERT_TRUE(echoed.ok());
  EXPECT_TRUE(*echoed == big) << "the file's bytes arrive unchanged";

  // Three kinds of part: a text value with quotes in it, a file with its own name and type, and a
  // file whose name and type are replaced by the request.
  auto form = stream(kMain, {{"method", "POST"},
                             {"url", url("/form")},
                             {"multipart", json::array({{{"name", "title"}, {"value", "Plan \"A\""}},
                                                        {{"name", "file"}, {"file", chosen[0].handle}},
                                                        {{"name", "other"},
                                                         {"file", chosen[1].handle},
                                                         {"filename", "renamed.txt"},
                                                         {"type", "text/plain"}}})}});
  ASSERT_TRUE(form.ok()) << form.error();
  auto parts = json::parse(drain(form->body.get()).value());
  EXPECT_EQ(parts["file"], (json{{"filename", "plan.pdf"}, {"type", "application/pdf"}, {"size", 5000003}, {"same", true}}));
  EXPECT_EQ(parts["other"], (json{{"filename", "renamed.txt"}, {"type", "text/plain"}, {"size", 10}, {"same", true}}));
  // The value Plan "A" is 8 characters with its space and both quotes, so extra escaping would
  // change the size.
  EXPECT_EQ(parts["title"]["size"], 8) << "a text part travels as its value";

  // Handles belong to the window that chose the file, and a request has one body.
  EXPECT_EQ(stream(kSecond, {{"method", "PUT"}, {"url", url("/store")}, {"bodyFile", chosen[0].handle}}).error(),
            "unknown file handle");
  // The handle is valid here; the refusal comes from the extra "x" sent beside it.
  EXPECT_EQ(stream(kMain, {{"method", "PUT"}, {"url", url("/store")}, {"bodyFile", chosen[0].handle}}, "x").error(),
            "a request has one body");
  // The single hit is the first upload, so neither refusal got as far as the server.
  EXPECT_EQ(hits("/store"), 1);
}

TEST_F(HttpBridgeTest, AByteRangeOfAChosenFileIsTheWholeBody) {
  auto files = std::make_shared<FileHandles>();
  bridge_->set_file_lookup([files](std::string_view owner, std::string_view handle) { return files->find(owner, handle); });
  const std::string content = pattern_bytes(300001);
  std::ofstream(data_.file("model.ifc"), std::ios::binary) << content;
  auto chosen = files->add("main", {data_.file("model.ifc")});
  ASSERT_EQ(chosen.size(), 1u);
  const std::string handle = chosen[0].handle;

  // The file has 300001 bytes, so its last byte is at index 300000. A null in a row means that the
  // field is left out of the request: a missing offset starts at 0 and a missing length runs to
  // the end, as 300001 - 100000 = 200001.
  struct Row {
    json offset;
    json length;
    size_t from;
    size_t size;
  } sent[] = {
      {0, 100000, 0, 100000},       // a first part
      {200000, 100001, 200000, 100001},  // the last part, to the file's last byte
      {300000, 1, 300000, 1},        // a last part of one byte
      {100000, nullptr, 100000, 200001},  // from an offset to the end
      {nullptr, 7, 0, 7},
      {300001, 0, 300001, 0},        // empty, at the very end
  };
  for (const auto& row : sent) {
    json request{{"method", "PUT"}, {"url", url("/store")}, {"bodyFile", handle}};
    if (!row.offset.is_null()) request["bodyOffset"] = row.offset;
    if (!row.length.is_null()) request["bodyLength"] = row.length;
    auto put = stream(kMain, request);
    ASSERT_TRUE(put.ok()) << request.dump() << ": " << put.error();
    // The announced length has to be that of the range. The file's full size would leave the
    // server waiting for bytes that never come.
    EXPECT_EQ(header_of(*put, "X-Seen-Length"), std::to_string(row.size)) << request.dump();
    auto echoed = drain(put->body.get());
    ASSERT_TRUE(echoed.ok());
    EXPECT_TRUE(*echoed == content.substr(row.from, row.size)) << request.dump();
  }

  // The limits sit right beside the accepted rows: offset 300001 is the end and gives an empty
  // body, 300002 is past it; 200000 + 100001 fits and 200000 + 100002 does not. The large length
  // is 2^53 + 1, an integer that is still refused.
  struct Refused {
    json request;
    std::string error;
  } refused[] = {
      {{{"bodyFile", handle}, {"bodyOffset", 300002}}, "the byte range starts past the end of the file"},
      {{{"bodyFile", handle}, {"bodyOffset", 200000}, {"bodyLength", 100002}},
       "the byte range runs past the end of the file"},
      {{{"bodyFile", handle}, {"bodyLength", 300002}}, "the byte range runs past the end of the file"},
      {{{"bodyFile", handle}, {"bodyOffset", -1}}, "bodyOffset must be a whole number of bytes"},
      {{{"bodyFile", handle}, {"bodyLength", 1.5}}, "bodyLength must be a whole number of bytes"},
      {{{"bodyFile", handle}, {"bodyOffset", "10"}}, "bodyOffset must be a whole number of bytes"},
      {{{"bodyFile", handle}, {"bodyLength", 9007199254740993ull}}, "bodyLength must be a whole number of bytes"},
      {{{"bodyOffset", 0}}, "bodyOffset needs bodyFile"},
      {{{"multipart", json::array()}, {"bodyLength", 3}}, "bodyLength needs bodyFile"},
      {{{"bodyFile", handle}, {"reportProgress", "yes"}}, "reportProgress must be true or false"},
  };
  for (auto& row : refused) {
    // Filled in for each row, so that the range or progress fields are the one thing wrong with
    // the request.
    row.request["method"] = "PUT";
    row.request["url"] = url("/store");
    EXPECT_EQ(stream(kMain, row.request).error(), row.error) << row.request.dump();
  }
  // The hits equal the number of accepted ranges, so no refused request was sent.
  EXPECT_EQ(hits("/store"), static_cast<int>(std::size(sent)));

  // A file that shrank after it was chosen is refused before anything is sent.
  std::filesystem::resize_file(data_.file("model.ifc"), 1000);
  // The range was valid for the 300001 bytes present when the file was chosen. With 1000 left,
  // offset 200000 is past the end, so the size must be looked up again at sending time. The error
  // gives the file's name without its folder.
  auto shrunk = stream(kMain, {{"method", "PUT"}, {"url", url("/store")}, {"bodyFile", handle},
                               {"bodyOffset", 200000}, {"bodyLength", 100001}});
  EXPECT_EQ(shrunk.error(), "cannot read model.ifc: the byte range starts past the end of the file");
  EXPECT_EQ(hits("/store"), static_cast<int>(std::size(sent)));
}

TEST_F(HttpBridgeTest, UploadProgressReachesTheWindowUnderItsTicketAndCancelStopsTheBody) {
  auto files = std::make_shared<FileHandles>();
  bridge_->set_file_lookup([files](std::string_view owner, std::string_view handle) { return files->find(owner, handle); });
  struct Event {
    std::string window;
    json payload;
  };
  // Collects the reports in the order they come in; the checks for growth and for the last value
  // rely on it.
  std::vector<Event> events;
  bridge_->set_progress_sink([&](const std::string& window, const json& payload) { events.push_back({window, payload}); });
  std::ofstream(data_.file("scan.pdf"), std::ios::binary) << pattern_bytes(6000000);
  auto chosen = files->add("main", {data_.file("scan.pdf")});
  const std::string handle = chosen[0].handle;

  // A range with progress: every report under this ticket, counting up to the range's length.
  std::string ticket = call(*router_, kMain, "http.stream_tickets", {{"count", 1}}).value[0];
  // The range is bytes 1,000,000 to 4,999,999 of a 6,000,000 byte file. The reports count from the
  // start of the range, so the total is 4,000,000 and not the file's size.
  auto put = stream_with("main", ticket, {{"method", "PUT"}, {"url", url("/store")}, {"bodyFile", handle},
                                          {"bodyOffset", 1000000}, {"bodyLength", 4000000}, {"reportProgress", true}});
  ASSERT_TRUE(put.ok()) << put.error();
  EXPECT_EQ(drain(put->body.get())->size(), 4000000u);
  // The answer can be there before the last report has been delivered, so the test waits for the
  // final count before it checks the list.
  ASSERT_TRUE(spin_until([&] { return !events.empty() && events.back().payload["sent"] == 4000000; }, 3s));
  uint64_t previous = 0;
  for (const auto& event : events) {
    EXPECT_EQ(event.window, "main");
    EXPECT_EQ(event.payload["ticket"], ticket);
    EXPECT_EQ(event.payload["total"], 4000000);
    // A count may repeat but must not go back.
    EXPECT_GE(event.payload["sent"].get<uint64_t>(), previous);
    previous = event.payload["sent"].get<uint64_t>();
  }

  // Without asking, no reports.
  events.clear();
  auto quiet = stream(kMain, {{"method", "PUT"}, {"url", url("/store")}, {"bodyFile", handle}});
  ASSERT_TRUE(quiet.ok());
  ASSERT_TRUE(drain(quiet->body.get()).ok());
  EXPECT_TRUE(events.empty());

  // Cancelling by ticket while the body is going out stops it mid-way.
  std::string slow_ticket = call(*router_, kMain, "http.stream_tickets", {{"count", 1}}).value[0];
  std::optional<Expected<StreamedHead>> answer;
  bridge_->start_stream("main", slow_ticket,
                        {{"method", "PUT"}, {"url", url("/slow-sink")}, {"bodyFile", handle}, {"reportProgress", true}},
                        nullptr, [&](Expected<StreamedHead> head) { answer.emplace(std::move(head)); });
  // Both signs are needed: a report shows that the host is sending and the byte counter that the
  // server is receiving, so the cancel falls in the middle of the body.
  ASSERT_TRUE(spin_until([&] { return !events.empty() && slow_sink_bytes_ > 0; }));
  EXPECT_FALSE(answer.has_value());
  EXPECT_TRUE(call(*router_, kMain, "http.stream_cancel", {{"ticket", slow_ticket}}).ok);
  ASSERT_TRUE(spin_until([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->error(), "Request cancelled");
  // Neither side may have got through all 6,000,000 bytes: the last report covers what the host
  // sent, the counter what the server took in.
  EXPECT_LT(events.back().payload["sent"].get<uint64_t>(), 6000000u);
  EXPECT_LT(slow_sink_bytes_.load(), 6000000u);
}

TEST_F(HttpBridgeTest, SavedDownloadsGoStraightToDiskUnderACleanFreshName) {
  TempDir folder;
  register_saved_downloads(*router_, bridge_, folder.path().string(), nullptr);
  // Takes the name that the server is going to suggest, which forces the download to the numbered
  // one and must leave this file in place.
  std::ofstream(folder.file("Site plan.pdf")) << "already here";

  Outcome named = call(*router_, kMain, "http.download", {{"url", url("/named")}});
  ASSERT_TRUE(named.ok) << named.error;
  // The reply tells the page the name really used, not the one asked for; 7 is the length of
  // "PDFDATA".
  EXPECT_EQ(named.value, (json{{"name", "Site plan (1).pdf"}, {"size", 7}}));
  std::ifstream saved(folder.file("Site plan (1).pdf"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}), "PDFDATA");

  Outcome big = call(*router_, kMain, "http.download", {{"url", url("/big?n=2000000")}, {"name", "big.bin"}});
  ASSERT_TRUE(big.ok) << big.error;
  EXPECT_EQ(std::filesystem::file_size(folder.file("big.bin")), 2000000u);

  // Failures leave nothing behind.
  Outcome cut = call(*router_, kMain, "http.download", {{"url", url("/cut")}, {"name", "cut.bin"}});
  EXPECT_FALSE(cut.ok);
  Outcome missing = call(*router_, kMain, "http.download", {{"url", url("/nothing-here")}, {"name", "missing.bin"}});
  // No route matches the path, so the server answers 404. An error page must not be saved as if it
  // were the document.
  EXPECT_EQ(missing.error, "download failed: HTTP 404");
  EXPECT_FALSE(std::filesystem::exists(folder.file("cut.bin")));
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing.bin")));
}

TEST(SuggestedDownloadName, FromTheAnswerElseTheAddress) {
  struct Row {
    std::optional<std::string> disposition;
    std::string url;
    std::string fallback;
    std::string name;
  } rows[] = {
      {"attachment; filename=\"plan.pdf\"", "https://s/x/y", "", "plan.pdf"},
      {"attachment; filename*=UTF-8''Pl%C3%A4n%20A.pdf", "https://s/x", "other.pdf", "Plän A.pdf"},
      {"inline", "https://s/files/Report%202024.xlsx?v=1", "", "Report 2024.xlsx"},
      {"inline", "https://s/api/documents/7/download", "Drawing A-101.pdf", "Drawing A-101.pdf"},
      {std::nullopt, "https://s/", "", "download"},
  };
  // A name in the disposition header beats the fallback, and its percent codes are decoded. With
  // no name there, the fallback is used for the address ending in /download. With an empty
  // fallback the last part of the address serves, decoded and without its query, so
  // "Report%202024.xlsx?v=1" gives "Report 2024.xlsx"; an address with no last part gives
  // "download".
  for (const auto& row : rows) {
    EXPECT_EQ(suggested_download_name(row.disposition, row.url, row.fallback), row.name) << row.url;
  }
}

TEST(StreamRequestAddress, TakesTheTicketAndTheEncodedRequest) {
  // The second argument is percent-encoded JSON and decodes to an object with a single url field.
  auto good = parse_stream_request("/__bridge/fetch/ab12", "%7B%22url%22%3A%22https%3A%2F%2Fs%2F%22%7D");
  ASSERT_TRUE(good.ok()) << good.error();
  EXPECT_EQ(good->ticket, "ab12");
  EXPECT_EQ(good->request, (json{{"url", "https://s/"}}));
  struct Row {
    const char* path;
    const char* header;
  } refused[] = {{"/__bridge/fetch/", "%7B%7D"},       {"/__bridge/fetch/zz", "%7B%7D"},
                 {"/__bridge/fetch/ab/cd", "%7B%7D"},  {"/index.html", "%7B%7D"},
                 {"/__bridge/fetch/ab", nullptr},      {"/__bridge/fetch/ab", "%5B%5D"},
                 {"/__bridge/fetch/ab", "%7B"},        {"/__bridge/fetch/ab", "%7B%22body%22%3A%22QQ%3D%3D%22%7D"}};
  // The rows vary the path first: no ticket, a ticket of "zz", a further path segment, a different
  // path. Then the request: absent, a list in place of an object, JSON that breaks off, and an
  // object with a body field, which is not accepted in this place.
  for (const auto& row : refused) EXPECT_FALSE(parse_stream_request(row.path, row.header).ok()) << row.path;
}

TEST(BodyPipe, TheReaderSeesHowTheWriterEnded) {
  struct Row {
    std::optional<std::string> verdict;  // nullopt: the writer went away without one
    bool clean;
  } rows[] = {{"", true}, {"connection reset", false}, {std::nullopt, false}};
  for (const auto& row : rows) {
    auto pipe = BodyPipe::create();
    ASSERT_TRUE(pipe.ok()) << pipe.error();
    auto reader = pipe->take_reader();
    // Writer and reader share this thread, so the three bytes have to fit into the pipe before
    // anyone reads them.
    ASSERT_TRUE(g_output_stream_write_all(pipe->writer(), "abc", 3, nullptr, nullptr, nullptr));
    // An empty verdict means success and any other text is the reason for a failure. Closing the
    // writer with no verdict must count as a failure too, or a transfer that just stopped would
    // pass for a complete body.
    if (row.verdict)
      pipe->finish(*row.verdict);
    else
      g_output_stream_close(pipe->writer(), nullptr, nullptr);
    char buffer[8];
    // Bytes written before the end still arrive, even when the transfer failed; the outcome shows
    // up in the read after them.
    EXPECT_EQ(g_input_stream_read(reader.get(), buffer, sizeof buffer, nullptr, nullptr), 3);
    g_autoptr(GError) error = nullptr;
    gssize end = g_input_stream_read(reader.get(), buffer, sizeof buffer, nullptr, &error);
    EXPECT_EQ(end, row.clean ? 0 : -1) << row.verdict.value_or("(no verdict)");
    // The text is checked only where the writer gave one; for a missing verdict it is enough that
    // the read fails.
    if (row.verdict && !row.clean) {
      EXPECT_STREQ(error->message, row.verdict->c_str());
    }
  }
}

TEST(FileHandles, KeepRegularReadableFilesForTheirWindowOnly) {
  TempDir folder;
  std::ofstream(folder.file("a.pdf")) << "0123456789";
  std::filesystem::create_directory(folder.file("sub"));
  FileHandles files;
  // Unusable paths are left out without failing the whole call, so the result can be shorter than
  // the list passed in.
  auto added = files.add("main", {folder.file("a.pdf"), folder.file("sub"), folder.file("missing.txt")});
  ASSERT_EQ(added.size(), 1u) << "folders and missing files get no handle";
  EXPECT_EQ(describe_chosen_file(added[0]),
            (json{{"handle", added[0].handle}, {"name", "a.pdf"}, {"size", 10}, {"type", "application/pdf"}}));
  EXPECT_TRUE(files.find("main", added[0].handle));
  EXPECT_FALSE(files.find("window-2", added[0].handle));

  struct Row {
    json args;
    std::optional<std::string> bytes;  // nullopt: refused
  } rows[] = {
      {{{"handle", added[0].handle}, {"offset", 2}, {"length", 3}}, "234"},
      {{{"handle", added[0].handle}, {"offset", 8}, {"length", 5}}, "89"},
      {{{"handle", added[0].handle}, {"offset", 20}, {"length", 5}}, ""},
      {{{"handle", added[0].handle}, {"offset", -1}, {"length", 5}}, std::nullopt},
      {{{"handle", added[0].handle}, {"offset", 0}, {"length", kMaxFileSlice + 1}}, std::nullopt},
      {{{"handle", "file-nope"}, {"offset", 0}, {"length", 1}}, std::nullopt},
  };
  // Near the end of the ten bytes a slice is cut short: offset 8 with length 5 gives "89", and
  // offset 20 gives an empty but successful answer. A negative offset, a length above
  // kMaxFileSlice and an unknown handle are errors.
  for (const auto& row : rows) {
    auto outcome = std::make_shared<Outcome>();
    files.slice("main", row.args, std::make_shared<RecordingReply>(outcome));
    // Checked straight after the call without waiting, so slice has to reply before it returns.
    ASSERT_TRUE(outcome->answered);
    EXPECT_EQ(outcome->ok, row.bytes.has_value()) << row.args.dump();
    if (row.bytes && outcome->ok) {
      EXPECT_EQ(unbase64(outcome->value.get<std::string>()), *row.bytes);
    }
  }
  // Ends the handles of that window, after which even the former owner's lookup finds nothing.
  files.release_window("main");
  EXPECT_FALSE(files.find("main", added[0].handle));
}

}  // namespace
}  // namespace mavoli
