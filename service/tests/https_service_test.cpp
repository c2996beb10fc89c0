// The whole service on a loopback HTTPS port, spoken to by a real TLS client that verifies the generated CA.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "core/outbox.hpp"
#include "core/service.hpp"
#include "running_service.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunningService;
using testing::TemporaryFolder;

// The fixture hands this to options_.demo_password, and the successful sign-ins below use it for
// the seeded accounts.
constexpr const char* kPassword = "Demo-Password-1";
constexpr const char* kJake = "jake.thompson@southerncross-electrical.example";
// These ids are compared with what the layout answer reports, so they must stay equal to the ones
// the demo seed writes.
constexpr const char* kSouthernCross = "3c9e7a12-54bd-4f0e-a6c8-2d1b9f4e7a02";
constexpr const char* kHarbourside = "0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01";
constexpr const char* kTower = "5e2a9d7c-1f43-4b86-a0d9-8c3e6f2b1a11";
// Path under which the upload test stores files with Jake's session. The key of an object is the
// part after "/storage/".
constexpr const char* kJakeArea = "/storage/users/f4dab6c8-2e57-4091-bc43-5d8fab2e6024";

// GoogleTest builds a new fixture for each test, so every test has its own folder, database and
// running service, and nothing carries over between them. The running service is declared last and
// is therefore destroyed first, while the folder and options it was started with still exist.
class HttpsServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    web_root_ = folder_.path() / "web";
    fs::create_directories(web_root_ / "_app");
    std::ofstream(web_root_ / "index.html") << "<!doctype html><title>Mavoli</title>";
    std::ofstream(web_root_ / "_app" / "start.js") << "export const start = 1;";
    // This file sits one level above the web root. The request for "/_app/..%2F..%2Foutside.txt"
    // would reach it if the encoded slashes were decoded and followed, because
    // web/_app/../../outside.txt is this very path.
    std::ofstream(folder_.path() / "outside.txt") << "outside the web root";
    options_.data_dir = folder_.path() / "data";
    // Port 0 lets the system pick a free port, so test runs side by side do not compete for a
    // fixed one.
    options_.port = 0;
    options_.seed = SeedMode::Demo;
    options_.web_root = web_root_;
    options_.demo_password = kPassword;
    options_.fast_password_hashing = true;
    running_ = std::make_unique<RunningService>(options_);
  }

  // The result is empty when the request itself failed, for instance in the TLS handshake, so
  // callers must test it before they read a status or body.
  httplib::Result sign_in(const std::string& email, const std::string& password) {
    return running_->client()->Post("/api/auth/login", json{{"email", email}, {"password", password}}.dump(),
                                    "application/json");
  }
  // The session cookie ("mavoli_session=...") from a sign-in answer.
  static std::string cookie_pair(const httplib::Response& response) {
    const auto header = response.get_header_value("Set-Cookie");
    // Keeps what stands before the first semicolon: "mavoli_session=abc; HttpOnly" becomes
    // "mavoli_session=abc", which can go straight into a Cookie header. Without a semicolon the
    // whole value is kept, and a missing header gives an empty string.
    return header.substr(0, header.find(';'));
  }
  httplib::Result get(const std::string& path, const std::string& cookie = "") {
    httplib::Headers headers;
    // An empty cookie sends no Cookie header at all, which is how the pages open to everyone are
    // asked for.
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return running_->client()->Get(path, headers);
  }
  // Asks the live service for its path, so it must not be called between running_.reset() and the
  // next start.
  fs::path database() const { return running_->service().database_path(); }

  TemporaryFolder folder_;
  fs::path web_root_;
  ServiceOptions options_;
  std::unique_ptr<RunningService> running_;
};

TEST_F(HttpsServiceTest, SignInLayoutRestartAndSignOut) {
  auto wrong = sign_in(kJake, "not-the-password");
  ASSERT_TRUE(wrong) << httplib::to_string(wrong.error());
  EXPECT_EQ(wrong->status, 401);
  EXPECT_FALSE(wrong->has_header("Set-Cookie"));
  EXPECT_EQ(json::parse(wrong->body)["error"], "Invalid email or password");

  // The stray spaces and capitals are deliberate: the address must be trimmed and compared without
  // regard to case to find the same account as kJake.
  auto signed_in = sign_in("  Jake.Thompson@SouthernCross-Electrical.example ", kPassword);
  ASSERT_TRUE(signed_in);
  ASSERT_EQ(signed_in->status, 200) << signed_in->body;
  // A ready account is not sent anywhere: the page returns to where sign-in was asked for.
  EXPECT_EQ(json::parse(signed_in->body), json({{"success", true}}));
  const auto set_cookie = signed_in->get_header_value("Set-Cookie");
  // The leading "; " makes each name match as a cookie attribute and not as part of the session
  // value. Max-Age is 30 days: 30 * 24 * 3600 = 2592000 seconds.
  for (const char* attribute : {"mavoli_session=", "; HttpOnly", "; Secure", "; SameSite=Lax", "; Path=/",
                                "; Max-Age=2592000", "; Expires="}) {
    EXPECT_NE(set_cookie.find(attribute), std::string::npos) << attribute << " missing in " << set_cookie;
  }
  const auto cookie = cookie_pair(*signed_in);

  auto layout = get("/api/layout", cookie);
  ASSERT_TRUE(layout);
  ASSERT_EQ(layout->status, 200) << layout->body;
  const auto body = json::parse(layout->body);
  EXPECT_EQ(body["success"], true);
  EXPECT_EQ(body["id"], body["user"]["id"]);
  EXPECT_EQ(body["user"]["email"], kJake);
  EXPECT_EQ(body["user"]["firstName"], "Jake");
  EXPECT_EQ(body["user"]["organisationId"], kSouthernCross);
  EXPECT_EQ(body["user"]["orgName"], "Southern Cross Electrical Services Pty Ltd");
  EXPECT_EQ(body["header"]["userActiveOrganisation"]["id"], kSouthernCross);
  EXPECT_EQ(body["header"]["userActiveOrganisation"]["isDemo"], false);
  // He works on one of the builder's projects, so the builder appears beside his own organisation.
  ASSERT_EQ(body["header"]["projects"].size(), 1u);
  EXPECT_EQ(body["header"]["projects"][0]["projectId"], kTower);
  EXPECT_EQ(body["header"]["projects"][0]["organisationId"], kHarbourside);
  EXPECT_EQ(body["header"]["projects"][0]["isArchived"], false);
  // Collected into a set because the order of the organisations does not matter here, only which
  // ones are present.
  std::set<std::string> organisation_ids;
  for (const auto& organisation : body["header"]["organisations"])
    organisation_ids.insert(organisation["id"]);
  EXPECT_EQ(organisation_ids, (std::set<std::string>{kSouthernCross, kHarbourside}));

  // The session is in the database, so it outlives a restart of the service.
  running_.reset();
  // Nothing is seeded this time, so the session and account must come from what the first run left
  // on disk. The old service was reset beforehand because assigning a new one directly would
  // construct it while the old one still held the same data folder.
  options_.seed = SeedMode::None;
  running_ = std::make_unique<RunningService>(options_);
  auto after_restart = get("/api/layout", cookie);
  ASSERT_TRUE(after_restart);
  EXPECT_EQ(after_restart->status, 200);

  httplib::Headers headers{{"Cookie", cookie}};
  auto signed_out = running_->client()->Post("/api/auth/signout", headers, "", "application/json");
  ASSERT_TRUE(signed_out);
  EXPECT_EQ(signed_out->status, 200);
  // Max-Age=0 tells a browser to drop the cookie at once.
  EXPECT_NE(signed_out->get_header_value("Set-Cookie").find("Max-Age=0"), std::string::npos);

  // The test still sends the old cookie, as a copied one would be sent. The 401 therefore shows
  // that the session ended on the server and was not merely forgotten by the browser.
  auto after_sign_out = get("/api/layout", cookie);
  ASSERT_TRUE(after_sign_out);
  EXPECT_EQ(after_sign_out->status, 401);
  EXPECT_EQ(json::parse(after_sign_out->body), json({{"success", false}, {"error", "Not signed in"}}));
}

TEST_F(HttpsServiceTest, BadRequestsAreRefusedAndChangeNothing) {
  auto signed_in = sign_in(kJake, kPassword);
  ASSERT_TRUE(signed_in);
  ASSERT_EQ(signed_in->status, 200);
  const auto cookie = cookie_pair(*signed_in);
  // Taken after the sign-in, which itself stores a session; an earlier snapshot would differ from
  // the final one for that reason alone.
  const auto before = testing::dump_database(database());

  struct Case {
    std::string method;
    std::string path;
    std::string body;
    bool signed_in;
    int status;
  };
  const std::string login = "/api/auth/login";
  const std::string zone = "/api/settings/timezone";
  // Each row is one request and the status it must get. Broken JSON, missing fields and values of
  // the wrong type give 400, while a well-formed password that merely looks like SQL gives 401
  // like any wrong one. Paths that climb out of their folder give 400 whether the dots and slashes
  // are plain or percent-encoded, and a storage path without a session gives 401.
  const std::vector<Case> cases = {
      {"POST", login, R"({"email":)", false, 400},
      {"POST", login, "[]", false, 400},
      {"POST", login, R"({"email":42,"password":"x"})", false, 400},
      {"POST", login, R"({"email":"a@b.example","password":["x"]})", false, 400},
      {"POST", login, json{{"email", kJake}}.dump(), false, 400},
      {"POST", login, R"({"password":"x"})", false, 400},
      {"POST", login, json{{"email", kJake}, {"password", "' OR '1'='1"}}.dump(), false, 401},
      {"POST", zone, R"({"timezone":"Australia/Sydney"})", false, 401},
      {"POST", zone, R"({"timezone":42})", true, 400},
      {"POST", zone, R"({"timezone":"../../etc/localtime"})", true, 400},
      {"GET", "/api/no-such-route", "", true, 404},
      {"POST", "/api/layout", "{}", true, 404},
      {"DELETE", "/api/layout", "", true, 404},
      {"GET", "/../../etc/passwd", "", false, 400},
      {"GET", "/%2e%2e/%2e%2e/etc/passwd", "", false, 400},
      {"GET", "/_app/..%2F..%2Foutside.txt", "", false, 400},
      {"GET", "/storage/../data/mavoli.db", "", true, 400},
      {"GET", "/storage/%2e%2e/tls/server.key", "", true, 400},
      {"GET", "/storage/.incoming/x.part", "", true, 400},
      {"GET", "/storage/tls/server.key", "", false, 401},
      {"GET", "/storage/not/stored.txt", "", true, 404},
      {"PUT", "/storage/../../escape.txt", "escaped", true, 400},
      {"PUT", "/storage/a/..%2F..%2F..%2Fescape.txt", "escaped", true, 400},
      {"PUT", "/storage/notes.txt", "no session", false, 401},
  };
  auto client = running_->client();
  for (const auto& c : cases) {
    httplib::Headers headers;
    // Rows without a session still send a cookie, one whose value would change a query if it were
    // pasted into the SQL text. It must count as not signed in.
    headers.emplace("Cookie", c.signed_in ? cookie : "mavoli_session=' OR 1=1 --");
    // A method other than GET, POST or PUT falls through to DELETE, so a new kind of row needs its
    // own branch here.
    httplib::Result result = c.method == "GET"    ? client->Get(c.path, headers)
                             : c.method == "POST" ? client->Post(c.path, headers, c.body, "application/json")
                             : c.method == "PUT"
                                 ? client->Put(c.path, headers, c.body, "application/octet-stream")
                                 : client->Delete(c.path, headers);
    ASSERT_TRUE(result) << c.method << " " << c.path << ": " << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 80);
    // With exceptions switched off, a body that is not JSON gives a discarded value. The next
    // check then fails with the path and the start of the body in place of a parse error.
    const auto body = json::parse(result->body, nullptr, false);
    ASSERT_TRUE(body.is_object()) << c.method << " " << c.path << ": " << result->body.substr(0, 200);
    EXPECT_EQ(body["success"], false);
    EXPECT_TRUE(body["error"].is_string());
  }

  EXPECT_EQ(testing::dump_database(database()), before);
  // Objects lie under data/objects, so "../../escape.txt" and "a/../../../escape.txt" would both
  // resolve to this place if they were followed. The next two lines look one level lower and at
  // the upload that had no session.
  EXPECT_FALSE(fs::exists(folder_.path() / "escape.txt"));
  EXPECT_FALSE(fs::exists(folder_.path() / "data" / "escape.txt"));
  EXPECT_FALSE(fs::exists(folder_.path() / "data" / "objects" / "notes.txt"));
}

TEST_F(HttpsServiceTest, WebBuildStorageAndOutboxPages) {
  struct Page {
    std::string path;
    std::string content_type;
    std::string body_start;
  };
  // "/dashboard" and "/org/project/permits" have no file in the web root and must still get
  // index.html, so that the page's own routing can take over. The script does exist and must come
  // back as itself.
  for (const auto& page : std::vector<Page>{{"/", "text/html; charset=utf-8", "<!doctype html>"},
                                            {"/dashboard", "text/html; charset=utf-8", "<!doctype html>"},
                                            {"/org/project/permits", "text/html; charset=utf-8", "<!doctype"},
                                            {"/_app/start.js", "text/javascript; charset=utf-8", "export"}}) {
    auto result = get(page.path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << page.path;
    EXPECT_EQ(result->get_header_value("Content-Type"), page.content_type) << page.path;
    // rfind with start position 0 can match only at the beginning, so this tests a prefix.
    EXPECT_EQ(result->body.rfind(page.body_start, 0), 0u) << page.path;
  }

  auto signed_in = sign_in(kJake, kPassword);
  ASSERT_TRUE(signed_in);
  const httplib::Headers headers{{"Cookie", cookie_pair(*signed_in)}};
  auto client = running_->client();
  // 300 * 1024 = 307200 bytes of 0x89, which is not valid UTF-8, so any handling of the body as
  // text would show in the comparison after the download.
  const std::string photo(300 * 1024, '\x89');
  const std::string area = kJakeArea;
  auto stored = client->Put(area + "/p1/site photo.png", headers, photo, "image/png");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 400) << "a space is not allowed in a key";
  stored = client->Put(area + "/p1/site-photo.png", headers, photo, "image/png");
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->status, 200) << stored->body;
  EXPECT_EQ(json::parse(stored->body)["size"], photo.size());
  auto fetched = client->Get(area + "/p1/site-photo.png", headers);
  ASSERT_TRUE(fetched);
  EXPECT_EQ(fetched->status, 200);
  EXPECT_EQ(fetched->body, photo);
  EXPECT_EQ(fetched->get_header_value("Content-Type"), "image/png");
  // "p1" already holds site-photo.png and is a folder in the key space, so it cannot become an
  // object as well. The answer is a conflict and not a malformed key.
  auto conflict = client->Put(area + "/p1", headers, "x", "text/plain");
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->status, 409);

  {
    // A second connection to the database the service has open. The block closes it before the
    // pages are read.
    auto connection = *Connection::open(database().string());
    const Outbox outbox;
    outbox.send(connection, OutboxChannel::Email, kJake, "Verify your email", "Your code is 123456");
    outbox.send(connection, OutboxChannel::Email, "someone@else.example", "Other",
                "<script>alert(1)</script>");
    outbox.send(connection, OutboxChannel::Sms, kJake, "", "Your code is 654321");
  }
  auto mine = get(std::string("/dev/outbox.json?to=") + kJake);
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->status, 200);
  const auto list = json::parse(mine->body);
  // Two of the three messages are Jake's, newest first: the SMS sent last is at 0 and his email at
  // 1. The message to the other address is filtered out.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["channel"], "sms");
  EXPECT_EQ(list[1]["body"], "Your code is 123456");
  EXPECT_EQ(json::parse(get("/dev/outbox.json")->body).size(), 3u);

  auto page = get("/dev/outbox");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // The message body sent above must appear as escaped text, because this page shows message
  // content as HTML.
  EXPECT_EQ(page->body.find("<script>alert"), std::string::npos);
  EXPECT_NE(page->body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

}  // namespace
}  // namespace mavoli::service
