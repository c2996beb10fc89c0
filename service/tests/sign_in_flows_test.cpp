// Sign-up, e-mail verification, password reset and provider hand-over, spoken to over HTTPS like the client.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <vector>

#include "core/outbox.hpp"
#include "running_service.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::RunningService;
using testing::TemporaryFolder;

constexpr const char* kPassword = "Demo-Password-1";
constexpr const char* kJake = "jake.thompson@southerncross-electrical.example";

// Starts a demonstration service on a fresh data folder for each test. Tests speak to it over
// HTTPS, read codes and links from its outbox, and open its database directly to shift stored
// times instead of waiting.
class SignInFlowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.data_dir = folder_.path() / "data";
    // Port 0 lets the system pick a free port; RunningService keeps the number that bind returns
    // and gives it to its clients.
    options_.port = 0;
    options_.seed = SeedMode::Demo;
    options_.demo_password = kPassword;
    options_.fast_password_hashing = true;
    running_ = std::make_unique<RunningService>(options_);
  }

  // The result is empty when no answer arrived at all, which is what ASSERT_TRUE on it checks; a
  // refusal by the service is still a result, with its status.
  httplib::Result post(const std::string& path, const json& body, const std::string& cookie = "") {
    return testing::call(*running_, "POST", path, cookie, body);
  }
  static std::string cookie_pair(const httplib::Response& response) {
    return testing::session_cookie_pair(response);
  }
  // The newest outbox message to `to`, through the development route the testers use.
  std::string newest_mail_to(const std::string& to) {
    auto answer = running_->client()->Get("/dev/outbox.json?to=" + to);
    if (!answer || answer->status != 200) return "";
    const auto messages = json::parse(answer->body);
    return messages.empty() ? "" : messages[0]["body"].get<std::string>();
  }
  // Returns the first capture group, not the whole match, so a pattern needs parentheses around
  // the wanted part. No match gives an empty string, which the callers' size checks catch.
  static std::string first_match(const std::string& text, const std::string& pattern) {
    std::smatch match;
    return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "";
  }
  // -1 means that the query gave no row, which keeps it apart from a true count of 0.
  std::int64_t single_count(const std::string& sql) {
    auto connection = database();
    auto row = connection.prepare(sql);
    return row.step() ? row.integer(0) : -1;
  }
  // A separate connection to the file the running service uses. Changes made through it are seen
  // by the service's next request, which is how tests let codes and tokens expire.
  Connection database() {
    auto connection = Connection::open(running_->service().database_path().string());
    if (!connection) throw std::runtime_error(connection.error().message);
    return std::move(connection).value();
  }

  TemporaryFolder folder_;
  ServiceOptions options_;
  // Declared last, so it is destroyed first: the service stops and its thread is joined before
  // folder_ deletes the data. The pointer also lets a test stop the service and start another on
  // the same options.
  std::unique_ptr<RunningService> running_;
};

TEST_F(SignInFlowsTest, SignUpRulesThenCodeFromOutboxVerifiesOnce) {
  const struct {
    json body;
    int status;
    std::string field;
  } refused[] = {
      {{{"email", "not-an-address"}, {"password", "Good-Pass-1"}}, 400, "email"},
      {{{"email", "new@site.example"}, {"password", "short1!"}}, 400, "password"},
      {{{"email", "new@site.example"}, {"password", "no-digits-here!"}}, 400, "password"},
      {{{"email", "new@site.example"}, {"password", "NoSymbol123"}}, 400, "password"},
      {{{"email", kJake}, {"password", "Good-Pass-1"}}, 409, "email"},
  };
  // Besides the status, each refusal must name the form field at fault, since the form shows the
  // error there. The last row uses an address that already has an account and expects 409 instead
  // of 400.
  for (const auto& row : refused) {
    auto answer = post("/api/auth/signup", row.body);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, row.status) << row.body.dump();
    EXPECT_TRUE(json::parse(answer->body)["form"]["errors"].contains(row.field)) << answer->body;
  }

  // The leading space and the capitals are deliberate: the redirect and the outbox lookup below
  // both expect the address trimmed and in lower case.
  auto signed_up = post("/api/auth/signup", {{"email", " New@Site.example"}, {"password", "Good-Pass-1"}});
  ASSERT_TRUE(signed_up);
  ASSERT_EQ(signed_up->status, 200) << signed_up->body;
  EXPECT_EQ(json::parse(signed_up->body)["redirectTo"], "/auth/verify-email?email=new%40site.example");
  EXPECT_FALSE(cookie_pair(*signed_up).empty());
  // The word boundaries accept only a run of exactly six digits, not six digits out of a longer
  // number.
  const auto code = first_match(newest_mail_to("new@site.example"), "\\b([0-9]{6})\\b");
  ASSERT_EQ(code.size(), 6u);

  // Signing in before verification leads back to verification; within a minute of the first code no second
  // one is sent (the first stays the one to use), after it a fresh one is.
  const auto sign_in_early = [&] {
    auto early = post("/api/auth/login", {{"email", "new@site.example"}, {"password", "Good-Pass-1"}});
    ASSERT_TRUE(early);
    EXPECT_EQ(json::parse(early->body)["redirectTo"], "/auth/verify-email?email=new%40site.example");
  };
  sign_in_early();
  EXPECT_EQ(first_match(newest_mail_to("new@site.example"), "\\b([0-9]{6})\\b"), code);
  // Moves the sending time 61 seconds back, just past the minute, so that the next sign-in sends a
  // new code without the test having to wait.
  database().exec("UPDATE email_codes SET sent_at = sent_at - 61");
  sign_in_early();
  const auto fresh_code = first_match(newest_mail_to("new@site.example"), "\\b([0-9]{6})\\b");
  ASSERT_EQ(fresh_code.size(), 6u);

  // The guess must differ from the real code, so the fallback is used in the rare case that the
  // real code is 000000.
  const std::string wrong = fresh_code == "000000" ? "111111" : "000000";
  auto refused_code = post("/api/auth/verify-email", {{"email", "new@site.example"}, {"token", wrong}});
  ASSERT_TRUE(refused_code);
  EXPECT_EQ(refused_code->status, 400);
  EXPECT_TRUE(json::parse(refused_code->body)["form"]["errors"].contains("token"));

  auto verified = post("/api/auth/verify-email", {{"email", "new@site.example"}, {"token", fresh_code}});
  ASSERT_TRUE(verified);
  ASSERT_EQ(verified->status, 200) << verified->body;
  // No names yet, so onboarding comes next.
  EXPECT_EQ(json::parse(verified->body)["redirectTo"], "/onboarding");
  // The same request that has just succeeded must now fail, because a code is used up by its first
  // success.
  auto again = post("/api/auth/verify-email", {{"email", "new@site.example"}, {"token", fresh_code}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 400);
}

TEST_F(SignInFlowsTest, VerificationCodeStopsAfterTooManyWrongGuesses) {
  ASSERT_EQ(post("/api/auth/signup", {{"email", "guess@site.example"}, {"password", "Good-Pass-1"}})->status,
            200);
  const auto code = first_match(newest_mail_to("guess@site.example"), "\\b([0-9]{6})\\b");
  const std::string wrong = code == "000000" ? "111111" : "000000";
  // All five guesses get the ordinary 400. The limit shows only in the next request, where the
  // right code gets 400 as well.
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_EQ(post("/api/auth/verify-email", {{"email", "guess@site.example"}, {"token", wrong}})->status,
              400);
  }
  // The right code no longer works once the attempts are used up; so does an expired one.
  EXPECT_EQ(post("/api/auth/verify-email", {{"email", "guess@site.example"}, {"token", code}})->status, 400);

  ASSERT_EQ(post("/api/auth/send-otp", {{"email", "guess@site.example"}})->status, 200);
  const auto resent = first_match(newest_mail_to("guess@site.example"), "\\b([0-9]{6})\\b");
  // Zero is the start of Unix time, so each stored code counts as long expired.
  database().exec("UPDATE email_codes SET expires_at = 0");
  EXPECT_EQ(post("/api/auth/verify-email", {{"email", "guess@site.example"}, {"token", resent}})->status,
            400);
}

TEST_F(SignInFlowsTest, ResetLinkWorksOnceAndNeverRevealsAccounts) {
  // An unknown address gets the same 200 as a known one, and only the outbox shows that nothing
  // was sent. A different status here would tell a visitor which addresses have accounts.
  auto unknown = post("/api/auth/reset-password", {{"email", "nobody@site.example"}});
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 200);
  EXPECT_EQ(newest_mail_to("nobody@site.example"), "");

  ASSERT_EQ(post("/api/auth/reset-password", {{"email", kJake}})->status, 200);
  const auto token = first_match(newest_mail_to(kJake), "token=([0-9a-f]{64})");
  ASSERT_EQ(token.size(), 64u);

  const struct {
    std::string password;
    std::string confirmation;
    std::string field;
  } refused[] = {{"weak", "weak", "password"}, {"New-Pass-22", "New-Pass-23", "confirmPassword"}};
  // Both refusals use the real token, and the good request after them still succeeds with it. A
  // rejected password must therefore not use up the link, or a typing mistake would force the user
  // to ask for a new one.
  for (const auto& row : refused) {
    auto answer = post("/api/auth/reset-password/confirm",
                       {{"token", token}, {"password", row.password}, {"confirmPassword", row.confirmation}});
    EXPECT_EQ(answer->status, 400);
    EXPECT_TRUE(json::parse(answer->body)["form"]["errors"].contains(row.field)) << answer->body;
  }
  const json good = {{"token", token}, {"password", "New-Pass-22"}, {"confirmPassword", "New-Pass-22"}};
  EXPECT_EQ(post("/api/auth/reset-password/confirm", good)->status, 200);
  EXPECT_EQ(post("/api/auth/reset-password/confirm", good)->status, 400);
  // After the reset the old password must be refused and the new one accepted; checking only the
  // new one would miss an old password that still works.
  EXPECT_EQ(post("/api/auth/login", {{"email", kJake}, {"password", kPassword}})->status, 401);
  EXPECT_EQ(post("/api/auth/login", {{"email", kJake}, {"password", "New-Pass-22"}})->status, 200);
}

TEST_F(SignInFlowsTest, ProviderTokenIsOneTimeAndExpires) {
  std::string jake_id;
  {
    // The form on the provider page posts a user id, not an address, so the id is looked up first.
    // The block closes the statement and the connection before any request is made.
    auto db = database();
    auto lookup = db.prepare("SELECT id FROM users WHERE email = ?1");
    lookup.bind_all(kJake);
    ASSERT_TRUE(lookup.step());
    jake_id = lookup.text(0);
  }
  auto client = running_->client();
  auto page = client->Get("/auth/google?returnTo=%2Fdashboard&native=1&platform=desktop");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  EXPECT_NE(page->body.find(kJake), std::string::npos);

  // Picks an account as the provider page's form does and returns the redirect target. The client
  // does not follow redirects by default, so the 303 and its Location header can be read here.
  const auto choose = [&](const std::string& return_to) {
    httplib::Params form{{"user", jake_id}, {"returnTo", return_to}};
    auto chosen = client->Post("/auth/google", form);
    EXPECT_TRUE(chosen);
    EXPECT_EQ(chosen->status, 303);
    return chosen->get_header_value("Location");
  };
  // A local path keeps its query. The others fall back to "/": a full address, one starting with
  // two slashes, which browsers read as another host, and a path that contains a script scheme.
  const struct {
    std::string given;
    std::string cleaned;
  } paths[] = {{"/projects?x=1", "/projects?x=1"},
               {"//evil.example", "/"},
               {"/JavaScript:alert(1)", "/"},
               {"https://evil.example", "/"}};
  for (const auto& row : paths) {
    const auto location = choose(row.given);
    EXPECT_TRUE(location.starts_with("/auth/native-callback?token=")) << location;
    EXPECT_NE(location.find("&platform=desktop"), std::string::npos);
    const auto token = first_match(location, "token=([0-9a-f]{64})");
    auto exchanged = post("/api/auth/exchange-token", {{"token", token}});
    ASSERT_EQ(exchanged->status, 200) << exchanged->body;
    EXPECT_EQ(json::parse(exchanged->body)["returnTo"], row.cleaned);
    const auto cookie = cookie_pair(*exchanged);
    // Repeats the exchange at once with the same token, so the 401 comes from its use and not from
    // its age.
    EXPECT_EQ(post("/api/auth/exchange-token", {{"token", token}})->status, 401) << "second use";

    // The cookie from the exchange must open a session of the chosen account, which the address in
    // the answer shows.
    httplib::Headers headers{{"Cookie", cookie}};
    auto info = client->Get("/api/auth/oauth-info", headers);
    ASSERT_EQ(info->status, 200);
    EXPECT_EQ(json::parse(info->body)["google"]["email"], kJake);
  }

  // This token is fresh and unused, so expiry is the only reason left for the 401 below.
  const auto late = first_match(choose("/"), "token=([0-9a-f]{64})");
  database().exec("UPDATE provider_tokens SET expires_at = 0");
  EXPECT_EQ(post("/api/auth/exchange-token", {{"token", late}})->status, 401);
}

TEST_F(SignInFlowsTest, OnboardingSavesProfileAndEndsOnce) {
  auto signed_up = post("/api/auth/signup", {{"email", "fresh@site.example"}, {"password", "Good-Pass-1"}});
  ASSERT_EQ(signed_up->status, 200);
  const auto cookie = cookie_pair(*signed_up);
  // Asks again on each call with the cookie from sign-up, so the test can watch the same session
  // move from verification to onboarding and then to the dashboard.
  const auto layout = [&] {
    auto answer = running_->client()->Get("/api/onboarding/layout", httplib::Headers{{"Cookie", cookie}});
    EXPECT_EQ(answer->status, 200);
    return json::parse(answer->body);
  };
  // Verification comes before onboarding.
  EXPECT_EQ(layout()["redirectTo"], "/auth/verify-email?email=fresh%40site.example");
  const auto code = first_match(newest_mail_to("fresh@site.example"), "\\b([0-9]{6})\\b");
  ASSERT_EQ(post("/api/auth/verify-email", {{"email", "fresh@site.example"}, {"token", code}})->status, 200);
  EXPECT_FALSE(layout().contains("redirectTo"));

  // Names are measured after trimming: " A " is one character and is refused, while " Ann " is
  // accepted and stored as "Ann", as the layout shows below. With complete set to false the
  // profile is saved without ending onboarding.
  const struct {
    json body;
    int status;
  } saves[] = {
      {{{"firstName", " A "}, {"lastName", "Lee"}, {"complete", false}}, 400},
      {{{"firstName", "Ann"}, {"lastName", "L"}, {"complete", false}}, 400},
      {{{"firstName", " Ann "}, {"lastName", "Lee"}, {"jobTitle", "Estimator"}, {"complete", false}}, 200},
  };
  for (const auto& row : saves) {
    EXPECT_EQ(post("/api/onboarding/profile", row.body, cookie)->status, row.status) << row.body.dump();
  }
  const auto loaded = layout();
  EXPECT_EQ(loaded["user"]["firstName"], "Ann");
  EXPECT_EQ(loaded["user"]["jobTitle"], "Estimator");
  // With names saved, signing in again no longer sends the account through onboarding.
  EXPECT_FALSE(
      json::parse(post("/api/auth/login", {{"email", "fresh@site.example"}, {"password", "Good-Pass-1"}})->body)
          .contains("redirectTo"));

  // The same names are sent again, now with complete set to true. Only this ends onboarding, and
  // the layout then points to the dashboard.
  ASSERT_EQ(
      post("/api/onboarding/profile", {{"firstName", "Ann"}, {"lastName", "Lee"}, {"complete", true}}, cookie)
          ->status,
      200);
  EXPECT_EQ(layout()["redirectTo"], "/dashboard");
}

TEST_F(SignInFlowsTest, DemonstrationAccountsHaveFinishedOnboarding) {
  const auto cookie = testing::signed_in_cookie(*running_, kJake, kPassword);
  auto answer = running_->client()->Get("/api/onboarding/layout", httplib::Headers{{"Cookie", cookie}});
  ASSERT_EQ(answer->status, 200);
  EXPECT_EQ(json::parse(answer->body)["redirectTo"], "/dashboard");
}

TEST_F(SignInFlowsTest, AvatarAcceptsOnlyPicturesAndCanBeRemoved) {
  const auto cookie = testing::signed_in_cookie(*running_, kJake, kPassword);
  // The explicit length is needed because the data contains zero bytes. Without it the string
  // would end at the first of them, after eight bytes.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-rest-of-picture", 29);
  const struct {
    std::string field;
    std::string bytes;
    std::string claimed_type;
    int status;
  } uploads[] = {
      {"file", "<svg onload=alert(1)>", "image/png", 400},  // the claimed type does not make it a picture
      {"picture", png, "image/png", 400},                   // wrong field
      {"file", png, "image/png", 200},
  };
  for (const auto& row : uploads) {
    httplib::MultipartFormDataItems form{{row.field, row.bytes, "avatar.png", row.claimed_type}};
    auto answer = running_->client()->Post("/api/settings/account/profile/avatar",
                                           httplib::Headers{{"Cookie", cookie}}, form);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, row.status) << answer->body;
    // Refused uploads have no avatarUrl to follow, so only the accepted row goes on to fetch the
    // picture and compare it byte for byte.
    if (row.status != 200) continue;
    const std::string url = json::parse(answer->body)["avatarUrl"];
    auto stored = running_->client()->Get(url, httplib::Headers{{"Cookie", cookie}});
    ASSERT_EQ(stored->status, 200);
    EXPECT_EQ(stored->body, png);
  }
  auto layout = [&] {
    return json::parse(running_->client()->Get("/api/layout", httplib::Headers{{"Cookie", cookie}})->body);
  };
  // Taken from the layout and not from the upload's answer, which also proves that the profile now
  // refers to the picture.
  const std::string url = layout()["user"]["avatarUrl"];
  // Another signed-in person sees the avatar (it is shown beside the name in lists)...
  const auto priya = testing::signed_in_cookie(*running_, "priya.sharma@kestrel-structural.example", kPassword);
  EXPECT_EQ(running_->client()->Get(url, httplib::Headers{{"Cookie", priya}})->status, 200);
  EXPECT_EQ(testing::call(*running_, "DELETE", "/api/settings/account/profile/avatar", cookie)->status, 200);
  EXPECT_TRUE(layout()["user"]["avatarUrl"].is_null());
  // ...and once removed, nobody does: the picture is deleted, not only unlinked.
  for (const auto& reader : {cookie, priya}) {
    EXPECT_EQ(running_->client()->Get(url, httplib::Headers{{"Cookie", reader}})->status, 404);
  }
  // Checks the storage itself, since a 404 alone could also mean that the row is still there but
  // no longer served.
  EXPECT_EQ(single_count("SELECT COUNT(*) FROM stored_objects WHERE uploader_id IS NOT NULL AND key LIKE 'users/%'"),
            0);
}

// A verification code signs its account in, so guessing codes must not pay: each wrong code spends from a
// budget of the account that neither a new code nor a restart of the service gives back.
TEST_F(SignInFlowsTest, WrongCodesSpendABudgetThatNewCodesDoNotRefill) {
  const std::string email = "budget@site.example";
  ASSERT_EQ(post("/api/auth/signup", {{"email", email}, {"password", "Good-Pass-1"}})->status, 200);
  // Reads the newest code on each call, because a sign-in between the rounds replaces it and the
  // wrong value must differ from the current one. Two rounds of five make ten wrong guesses on one
  // account, spread over two codes.
  const auto guess_wrong = [&](int times) {
    const auto code = first_match(newest_mail_to(email), "\\b([0-9]{6})\\b");
    const std::string wrong = code == "000000" ? "111111" : "000000";
    for (int attempt = 0; attempt < times; ++attempt) {
      EXPECT_EQ(post("/api/auth/verify-email", {{"email", email}, {"token", wrong}})->status, 400);
    }
  };
  // Each code allows five tries; a sign-in then sends a new code, but the account's budget runs on.
  guess_wrong(5);
  ASSERT_EQ(post("/api/auth/login", {{"email", email}, {"password", "Good-Pass-1"}})->status, 200);
  guess_wrong(5);
  ASSERT_EQ(post("/api/auth/login", {{"email", email}, {"password", "Good-Pass-1"}})->status, 200);
  const auto right = first_match(newest_mail_to(email), "\\b([0-9]{6})\\b");
  ASSERT_EQ(right.size(), 6u);

  // The old service must be gone before the new one is built. Assigning directly would construct
  // the second service while the first still had the same data folder open.
  running_.reset();  // the budget lives in the database: a restart does not give it back
  running_ = std::make_unique<RunningService>(options_);
  auto refused = post("/api/auth/verify-email", {{"email", email}, {"token", right}});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  // The limit is 82800 seconds, one hour short of a day. It leaves room for the time the test has
  // taken and still shows that the wait is about a day long.
  EXPECT_GT(std::stoll(refused->get_header_value("Retry-After")), 23 * 60 * 60);

  // A day later the budget is back and the right code works.
  database().exec("UPDATE verification_budgets SET window_started_at = window_started_at - 86400");
  auto verified = post("/api/auth/verify-email", {{"email", email}, {"token", right}});
  ASSERT_TRUE(verified);
  EXPECT_EQ(verified->status, 200) << verified->body;
}

// Sign-in failures are counted per address: after ten, even the right password waits (429 with
// `Retry-After`), while other accounts are untouched. An address without an account is treated the same.
TEST_F(SignInFlowsTest, RepeatedWrongPasswordsAreThrottledPerAddress) {
  // Both addresses go through the same steps: ten failures with 401, then 429 on the eleventh try.
  // For kJake that try has the right password, so the limit must apply even then. A different
  // result for the second address would reveal that it has no account.
  for (const std::string email : {std::string(kJake), std::string("nobody@site.example")}) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      EXPECT_EQ(post("/api/auth/login", {{"email", email}, {"password", "Wrong-Pass-1"}})->status, 401);
    }
    auto throttled = post("/api/auth/login", {{"email", email}, {"password", kPassword}});
    ASSERT_TRUE(throttled);
    EXPECT_EQ(throttled->status, 429) << email;
    // The wait must be positive and at most 900 seconds, so a client that obeys the header is
    // never told to retry at once.
    const auto wait = std::stoll(throttled->get_header_value("Retry-After"));
    EXPECT_TRUE(wait > 0 && wait <= 15 * 60) << wait;
    EXPECT_FALSE(json::parse(throttled->body)["success"]);
  }
  // Successful sign-ins never count: the same account signs in again and again.
  for (int attempt = 0; attempt < 15; ++attempt) {
    // Fifteen is more than the ten failures allowed above, so if successes were counted this loop
    // would meet a 429. It uses another account, because kJake is still throttled.
    ASSERT_EQ(post("/api/auth/login", {{"email", "liam.oconnor@harbourside.example"}, {"password", kPassword}})
                  ->status,
              200);
  }
}

// The public forms that send mail or codes are limited per address (and the contact forms per account),
// with the same answer whether or not the address has an account.
TEST_F(SignInFlowsTest, FormsThatSendMailAreLimited) {
  const auto jake = testing::signed_in_cookie(*running_, kJake, kPassword);
  const json contact = {{"email", kJake}, {"subject", "Hello"}, {"message", "A question"}};
  // `allowed` is how many requests in a row must succeed; the one after them must get 429. The two
  // reset rows share a path but differ in address, so the second gets its own five only if the
  // count is kept per address.
  const struct {
    std::string path;
    json body;
    std::string cookie;
    int allowed;
  } cases[] = {
      {"/api/auth/send-otp", {{"email", "waiting@site.example"}}, "", 1},  // a cool-down between codes
      {"/api/auth/reset-password", {{"email", kJake}}, "", 5},
      {"/api/auth/reset-password", {{"email", "nobody@site.example"}}, "", 5},
      {"/api/support", contact, jake, 10},
  };
  for (const auto& c : cases) {
    for (int attempt = 0; attempt < c.allowed; ++attempt) {
      EXPECT_EQ(post(c.path, c.body, c.cookie)->status, 200) << c.path << " attempt " << attempt;
    }
    auto refused = post(c.path, c.body, c.cookie);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 429) << c.path << " " << c.body.dump();
    EXPECT_FALSE(refused->get_header_value("Retry-After").empty()) << c.path;
  }
}

// A new password ends everything the old one, or a stolen link, could still use.
TEST_F(SignInFlowsTest, ResetEndsEverySessionAndEveryOtherLink) {
  const auto old_session = testing::signed_in_cookie(*running_, kJake, kPassword);
  std::vector<std::string> links;
  // Two requests stay below the five that the service allows per address, so both send mail. The
  // links must differ, or the check on the second one would only repeat the one-time rule.
  for (int request = 0; request < 2; ++request) {
    ASSERT_EQ(post("/api/auth/reset-password", {{"email", kJake}})->status, 200);
    links.push_back(first_match(newest_mail_to(kJake), "token=([0-9a-f]{64})"));
  }
  ASSERT_NE(links[0], links[1]);
  const auto confirm = [&](const std::string& token, const std::string& password) {
    return post("/api/auth/reset-password/confirm",
                {{"token", token}, {"password", password}, {"confirmPassword", password}})
        ->status;
  };
  EXPECT_EQ(confirm(links[0], "New-Pass-22"), 200);
  // The cookie was valid before the reset and has not been signed out, so the 401 shows that the
  // reset itself ended the session.
  EXPECT_EQ(running_->client()->Get("/api/layout", httplib::Headers{{"Cookie", old_session}})->status, 401);
  EXPECT_EQ(confirm(links[1], "Other-Pass-33"), 400) << "the other link died with the reset";
  EXPECT_EQ(post("/api/auth/login", {{"email", kJake}, {"password", "New-Pass-22"}})->status, 200);
}

// An address without an account is answered after the same password work as a wrong password, so the time of
// the answer does not tell who has an account. Real hashing cost here: with the test's cheapest setting
// both answers are too fast to tell apart at all.
TEST(SignInTiming, UnknownAddressTakesAsLongAsAWrongPassword) {
  // Declared before the service, so that it is destroyed after it and the data folder outlives the
  // running thread.
  TemporaryFolder folder;
  ServiceOptions options;
  options.data_dir = folder.path() / "data";
  options.port = 0;
  options.seed = SeedMode::Demo;
  options.demo_password = kPassword;
  RunningService running(options);
  // Takes the middle of three times, so one slow or fast request does not decide the result. Three
  // failures per address also stay well below the ten that would bring a 429, which the status
  // check would report. Each call opens a new connection, a cost that both addresses share.
  const auto median_seconds = [&](const std::string& email) {
    std::vector<double> times;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const auto start = std::chrono::steady_clock::now();
      auto answer = testing::call(running, "POST", "/api/auth/login", "",
                                  {{"email", email}, {"password", "Wrong-Pass-1"}});
      times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      EXPECT_EQ(answer->status, 401);
    }
    std::sort(times.begin(), times.end());
    return times[1];
  };
  const auto known = median_seconds(kJake);
  // Only a lower bound is checked, with wide room for noise: if the known address takes 0.20 s,
  // the unknown one must take more than 0.10 s.
  const auto unknown = median_seconds("nobody@site.example");
  // Without the stand-in hash an unknown address answers in a small fraction of the time.
  EXPECT_GT(unknown, known * 0.5) << "known " << known << " s, unknown " << unknown << " s";
}

// The sign-in page of a demonstration run lists its accounts (never a password); other runs list none.
TEST_F(SignInFlowsTest, DemonstrationAccountsAreListedOnlyForADemonstrationRun) {
  auto answer = running_->client()->Get("/api/auth/demonstration");
  ASSERT_EQ(answer->status, 200);
  const auto listed = json::parse(answer->body);
  EXPECT_EQ(listed["demonstration"], true);
  ASSERT_EQ(listed["accounts"].size(), 5u);
  EXPECT_EQ(listed["accounts"][0], json({{"email", "sarah.mitchell@harbourside.example"},
                                         {"name", "Sarah Mitchell"},
                                         {"role", "Operations Director"}}));
  EXPECT_EQ(answer->body.find(kPassword), std::string::npos);
  // Leaving out the first letter matches both "Password" and "password", so the answer may not
  // even contain a field of that name.
  EXPECT_EQ(answer->body.find("assword"), std::string::npos);

  // Stops the first service before options_ changes to a new folder and an empty seed. The
  // demonstration password stays set, which shows that it alone does not make a demonstration run.
  running_.reset();
  TemporaryFolder other;
  options_.data_dir = other.path() / "data";
  options_.seed = SeedMode::Empty;
  running_ = std::make_unique<RunningService>(options_);
  EXPECT_EQ(json::parse(running_->client()->Get("/api/auth/demonstration")->body),
            json({{"success", true}, {"demonstration", false}, {"accounts", json::array()}}));
  // Nor does such a run offer its development pages.
  EXPECT_EQ(running_->client()->Get("/dev/outbox.json")->status, 404);
  EXPECT_EQ(running_->client()->Post("/auth/google", "user=x", "application/x-www-form-urlencoded")->status, 404);
  // `other` is destroyed at the end of this test body, earlier than the fixture's members. The
  // service is stopped here so that its data folder is not deleted while it runs.
  running_.reset();
}

}  // namespace
}  // namespace mavoli::service
