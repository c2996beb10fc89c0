/*
 * Checks password hashing, the session store and the session cookie directly, without a running
 * server. The store tests share one migrated database with two users and a clock that moves only
 * when a test changes it, so expiry is checked to the second. The cookie test covers both
 * directions: the header that is sent and the token read back from a request.
 */
#include <gtest/gtest.h>

#include "core/password_hasher.hpp"
#include "core/session_cookie.hpp"
#include "core/session_store.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

using testing::TemporaryFolder;

TEST(PasswordHasher, VerifiesOnlyTheRightPassword) {
  // Needed for its constructor, which initialises libsodium; the folder itself stays unused.
  TemporaryFolder sodium_ready;
  for (const auto cost : {PasswordHasher::Cost::Fast, PasswordHasher::Cost::Interactive}) {
    const PasswordHasher hasher(cost);
    const auto hash = hasher.hash("Correct-Horse-9");
    ASSERT_TRUE(hash.has_value());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check.
    EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(hash->find("Correct-Horse-9"), std::string::npos);
    EXPECT_NE(*hasher.hash("Correct-Horse-9"), *hash) << "each hash has its own salt";

    struct Case {
      std::string password;
      bool accepted;
    };
    for (const auto& c : std::vector<Case>{{"Correct-Horse-9", true},
                                           {"correct-horse-9", false},
                                           {"Correct-Horse-9 ", false},
                                           {"", false},
                                           {"' OR 1=1 --", false}}) {
      EXPECT_EQ(hasher.verify(*hash, c.password), c.accepted) << "\"" << c.password << "\"";
    }
  }
  // A stored text that is not a hash never verifies (and does not crash).
  const PasswordHasher hasher(PasswordHasher::Cost::Fast);
  for (const auto& broken : std::vector<std::string>{
           "", "plain-text-password", "$argon2id$v=19$m=8,t=1,p=1$garbage", std::string(300, 'x')}) {
    EXPECT_FALSE(hasher.verify(broken, "plain-text-password")) << broken;
  }
}

class SessionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The connection is declared after folder_, so it is destroyed first and the file is closed
    // before the folder is deleted.
    connection_.emplace(testing::open_migrated(folder_.path() / "db.sqlite"));
    connection_->prepare("INSERT INTO users (id, email) VALUES ('u1', 'a@b.example'), ('u2', 'c@d.example')")
        .run();
  }
  Connection& db() { return *connection_; }
  std::int64_t count_sessions() {
    auto statement = db().prepare("SELECT count(*) FROM sessions");
    statement.step();
    return statement.integer(0);
  }

  TemporaryFolder folder_;
  std::optional<Connection> connection_;
  std::int64_t now_ = 1'700'000'000;
  // The store reads the time through this lambda, so a test moves its clock by changing now_.
  SessionStore store_{3600, [this] { return now_; }};
};

TEST_F(SessionStoreTest, SessionLivesUntilItsExpiryOrSignOut) {
  const auto first = store_.start(db(), "u1");
  EXPECT_EQ(first.expires_at, now_ + 3600);
  EXPECT_EQ(store_.user_for(db(), first.token), "u1");

  // One second of the 3600 is left here; the next step reaches expires_at exactly, where the
  // session must already be refused.
  now_ += 3599;
  EXPECT_EQ(store_.user_for(db(), first.token), "u1");
  now_ += 1;
  EXPECT_EQ(store_.user_for(db(), first.token), std::nullopt) << "expired at exactly its expiry time";

  const auto second = store_.start(db(), "u1");
  EXPECT_NE(second.token, first.token);
  EXPECT_EQ(count_sessions(), 1) << "starting a session sweeps the user's expired ones";
  store_.end(db(), second.token);
  EXPECT_EQ(store_.user_for(db(), second.token), std::nullopt);
}

TEST_F(SessionStoreTest, OnlyTheTokenHashIsStoredAndForeignTokensFail) {
  const auto session = store_.start(db(), "u2");
  EXPECT_TRUE(SessionStore::is_well_formed_token(session.token));
  const auto dump = testing::dump_database(folder_.path() / "db.sqlite");
  EXPECT_EQ(dump.find(session.token), std::string::npos);
  EXPECT_NE(dump.find(SessionStore::hash_token(session.token)), std::string::npos);

  // Changes one character to another valid one, so the token keeps its form but matches no
  // session. The list also offers the stored hash itself, which must not work as a token.
  std::string altered = session.token;
  altered[0] = altered[0] == 'a' ? 'b' : 'a';
  for (const auto& token :
       std::vector<std::string>{altered, SessionStore::hash_token(session.token), std::string("' OR 1=1 --"),
                                session.token.substr(1), session.token + "0", std::string()}) {
    EXPECT_EQ(store_.user_for(db(), token), std::nullopt) << token;
  }
}

TEST(SessionCookie, CarriesTheSafeAttributesAndParsesBack) {
  // The third argument is the expiry time itself: 1'700'000'000 is 14 Nov 2023 22:13:20 GMT, with
  // no Max-Age added to it.
  const auto cookie = session_cookie("abc123", 2592000, 1'700'000'000);
  for (const char* attribute :
       {"mavoli_session=abc123;", "; Path=/", "; HttpOnly", "; Secure", "; SameSite=Lax", "; Max-Age=2592000",
        "; Expires=Tue, 14 Nov 2023 22:13:20 GMT"}) {
    EXPECT_NE(cookie.find(attribute), std::string::npos) << attribute << " in " << cookie;
  }
  EXPECT_NE(expired_session_cookie().find("Max-Age=0"), std::string::npos);

  struct Case {
    std::vector<std::string> headers;
    std::optional<std::string> token;
  };
  // The cookie's name must match as a whole, a name without a value gives no token, and a second
  // Cookie header is searched too.
  const std::vector<Case> cases = {
      {{"mavoli_session=t1"}, "t1"},
      {{"theme=dark; mavoli_session=t2; sidebar:state=true"}, "t2"},
      {{"theme=dark", "mavoli_session=t3"}, "t3"},
      {{"xmavoli_session=t4"}, std::nullopt},
      {{"mavoli_session"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    httplib::Request request;
    for (const auto& header : c.headers) request.headers.emplace("Cookie", header);
    EXPECT_EQ(session_token_of(request), c.token) << ::testing::PrintToString(c.headers);
  }
}

}  // namespace
}  // namespace mavoli::service
