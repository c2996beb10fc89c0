// The account pages over HTTPS: the profile and its rules, e-mail and password changes with codes from the
// outbox, the primary organisation and leaving, deleting the account, preferences, personal document records
// and linking a provider through a one-time ticket.

#include <gtest/gtest.h>

#include <regex>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// Requests go through the running service, while count and single_text look into its database
// directly. That way a test can tell what was answered from what was really stored.
class AccountSettingsTest : public testing::DemoServiceTest {
 protected:
  // The six-digit code of the newest message to `to`.
  std::string newest_code_to(const std::string& to) {
    // Returns an empty string when the outbox can't be read, holds nothing for the address or has
    // no code in its first message. Callers therefore assert a length of 6 before using the
    // result. The first entry is taken as the newest, so the outbox must list newest first.
    auto answer = running_->client()->Get("/dev/outbox.json?to=" + to);
    if (!answer || answer->status != 200) return "";
    const auto messages = json::parse(answer->body);
    if (messages.empty()) return "";
    std::smatch match;
    const auto body = messages[0]["body"].get<std::string>();
    return std::regex_search(body, match, std::regex("(\\d{6})")) ? match[1].str() : "";
  }

  // Signs in with no cookie, so the answer depends on the address and password alone. No answer at
  // all gives 0, which matches none of the expected statuses.
  int sign_in_status(const std::string& email, const std::string& password) {
    auto answer = testing::call(*running_, "POST", "/api/auth/login", "", {{"email", email}, {"password", password}});
    return answer ? answer->status : 0;
  }

  // Runs on a connection of its own for each call and reads the first column of the first row. An
  // empty parameter means nothing is bound, so a query with ?1 needs a non-empty one. No row gives
  // -1, which can't be confused with a count of 0.
  std::int64_t count(const std::string& sql, const std::string& parameter = "") {
    auto connection = database();
    auto row = connection.prepare(sql);
    if (!parameter.empty()) row.bind_all(parameter);
    return row.step() ? row.integer(0) : -1;
  }
};

TEST_F(AccountSettingsTest, ProfileShowsMembershipsAndSavesOnlyWhatMeetsTheRules) {
  const auto page = send("GET", "/api/settings/account/profile", kDaniel);
  ASSERT_EQ(page.status, 200) << page.body.dump();
  EXPECT_EQ(page.body["user"]["email"], kDaniel);
  EXPECT_TRUE(page.body["user"]["googleId"].is_null());
  ASSERT_EQ(page.body["userOrganisations"].size(), 1u);
  EXPECT_EQ(page.body["userOrganisations"][0]["organisationId"], kHarbourside);
  EXPECT_EQ(page.body["userOrganisations"][0]["role"], "General Staff");
  EXPECT_TRUE(page.body["userOrganisations"][0]["isActive"]);

  // The accepted baseline. Each refused case below changes one field of it, so the 400 can be put
  // down to that field.
  const json valid = {{"firstName", "Daniel"},
                      {"lastName", "Nguyen"},
                      {"jobTitle", "Project Manager"},
                      {"phoneNumber", "0412345678"},
                      {"dateOfBirth", "1988-07-01"}};
  // The values sit outside the rules in different ways: too short, too long, or the wrong form. \"
  // N \" is three characters long but only one without its blanks, so the length must be judged
  // after trimming. 1988-02-30 has the form of a date but is no day in the calendar, as February
  // 1988 had 29 days.
  const struct {
    const char* field;
    json value;
  } refused[] = {
      {"firstName", "D"},         {"firstName", std::string(31, 'd')}, {"lastName", " N "},
      {"jobTitle", std::string(101, 'j')}, {"phoneNumber", "041234"},   {"phoneNumber", "0412345678901234"},
      {"dateOfBirth", "1988-02-30"},      {"dateOfBirth", "yesterday"},
  };
  // The error has to be filed under the name of the field that was changed, because the form shows
  // errors by field.
  for (const auto& entry : refused) {
    auto body = valid;
    body[entry.field] = entry.value;
    const auto answer = send("POST", "/api/settings/profile", kDaniel, body);
    EXPECT_EQ(answer.status, 400) << entry.field;
    EXPECT_TRUE(answer.body["form"]["errors"].contains(entry.field)) << answer.body.dump();
  }
  // The 101-character title was among the refused values, and the row still has the seeded one.
  EXPECT_EQ(single_text("SELECT job_title FROM users WHERE id = ?1", kDanielId), "Project Manager");

  // An accepted save stores the title without its outer blanks and turns an empty phone number
  // into NULL instead of an empty string.
  auto edited = valid;
  edited["jobTitle"] = "  Senior Project Manager ";
  edited["phoneNumber"] = "";
  ASSERT_EQ(send("POST", "/api/settings/profile", kDaniel, edited).status, 200);
  EXPECT_EQ(single_text("SELECT job_title FROM users WHERE id = ?1", kDanielId), "Senior Project Manager");
  EXPECT_EQ(single_text("SELECT date_of_birth FROM users WHERE id = ?1", kDanielId), "1988-07-01");
  // The query yields the truth value of IS NULL, so 1 means the row exists and has no number. A
  // missing row would give -1.
  EXPECT_EQ(count("SELECT phone_number IS NULL FROM users WHERE id = ?1", kDanielId), 1);
}

TEST_F(AccountSettingsTest, PasswordChangesOnlyWithTheCodeAndEndsOtherSessions) {
  // A second session for Liam, separate from the one that send uses. It has to be opened before
  // the password changes, since it is the one expected to end.
  const auto other_session = testing::signed_in_cookie(*running_, kLiam, kPassword);
  ASSERT_EQ(send("POST", "/api/auth/change-password", kLiam).status, 200);
  const auto code = newest_code_to(kLiam);
  ASSERT_EQ(code.size(), 6u);
  // Picks a code that is certain to differ from the real one: 000000 normally, and 111111 in the
  // case where the real code is 000000.
  const auto wrong = code == "000000" ? "111111" : "000000";

  // Good password with a wrong code, then the right code with a weak password. The first is
  // reported as a general error, the second under the password field, and neither uses up the
  // code: the same one succeeds further down.
  auto answer = send("POST", "/api/auth/change-password/verify", kLiam, {{"password", "New-Pass-1"}, {"otp", wrong}});
  EXPECT_EQ(answer.status, 400);
  EXPECT_EQ(answer.body["error"], "Invalid OTP");
  answer = send("POST", "/api/auth/change-password/verify", kLiam, {{"password", "weak"}, {"otp", code}});
  EXPECT_EQ(answer.status, 400);
  EXPECT_TRUE(answer.body["form"]["errors"].contains("password"));
  // Neither refused attempt has touched the stored password.
  EXPECT_EQ(sign_in_status(kLiam, kPassword), 200);

  // The same code as in the weak attempt, now with an acceptable password. This call changes the
  // password, ends the other session and spends the code.
  answer = send("POST", "/api/auth/change-password/verify", kLiam, {{"password", "New-Pass-1"}, {"otp", code}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  // Both directions are checked, because a new password that works doesn't prove that the old one
  // stopped working.
  EXPECT_EQ(sign_in_status(kLiam, kPassword), 401);
  EXPECT_EQ(sign_in_status(kLiam, "New-Pass-1"), 200);
  // The session that changed it stays; the one signed in before the change is gone.
  EXPECT_EQ(send("GET", "/api/layout", kLiam).status, 200);
  EXPECT_EQ(testing::call(*running_, "GET", "/api/layout", other_session)->status, 401);
  // Used once.
  EXPECT_EQ(send("POST", "/api/auth/change-password/verify", kLiam, {{"password", "New-Pass-2"}, {"otp", code}}).status, 400);
}

TEST_F(AccountSettingsTest, EmailChangeCodeConfirmsOnlyTheNewAddress) {
  const std::string taken = kJake;
  // An address that belongs to another account is a conflict, 409, while the caller's own current
  // address is a bad request, 400. Neither starts a change, so the request below isn't held back
  // by the one-minute limit.
  EXPECT_EQ(send("POST", "/api/auth/change-email", kLiam, {{"email", taken}}).status, 409);
  EXPECT_EQ(send("POST", "/api/auth/change-email", kLiam, {{"email", kLiam}}).status, 400);

  const std::string address = "liam@new-address.example";
  ASSERT_EQ(send("POST", "/api/auth/change-email", kLiam, {{"email", address}}).status, 200);
  // The code is looked up under the new address, which is what makes it proof that the caller can
  // read mail there.
  const auto code = newest_code_to(address);
  ASSERT_EQ(code.size(), 6u);
  // A second address within the minute would get no code of its own: refused rather than sharing this one.
  EXPECT_EQ(send("POST", "/api/auth/change-email", kLiam, {{"email", "other@new-address.example"}}).status, 429);
  // The code is for the change only, and for that address only.
  EXPECT_EQ(testing::call(*running_, "POST", "/api/auth/verify-email", "", {{"email", kLiam}, {"token", code}})->status, 400);
  // The code itself is right here and only the address differs from the one it was sent to.
  EXPECT_EQ(send("POST", "/api/auth/change-email/verify", kLiam, {{"email", "other@new-address.example"}, {"otp", code}}).status,
            400);

  // The refusals above have not spent the code, so the address it was issued for can still be
  // confirmed with it.
  ASSERT_EQ(send("POST", "/api/auth/change-email/verify", kLiam, {{"email", address}, {"otp", code}}).status, 200);
  EXPECT_EQ(single_text("SELECT email FROM users WHERE id = ?1", kLiamId), address);
  // The password is carried over to the new address, and the old address no longer signs in with
  // it.
  EXPECT_EQ(sign_in_status(address, kPassword), 200);
  EXPECT_EQ(sign_in_status(kLiam, kPassword), 401);
}

TEST_F(AccountSettingsTest, PrimaryOrganisationChangesOnlyForTheCallerAndOnlyToTheirOwn) {
  const auto own = std::string("/api/users/") + kDanielId + "/organisation";
  // Daniel names an organisation he does belong to, so the refusal is about the account in the
  // path, which is Sarah's.
  EXPECT_EQ(send("PATCH", std::string("/api/users/") + kSarahId + "/organisation", kDaniel,
                 {{"organisationId", kHarbourside}})
                .status,
            403);
  // Now the account is his own and the organisation is the one he doesn't belong to. The stored
  // value is read afterwards to show that it hasn't moved.
  EXPECT_EQ(send("PATCH", own, kDaniel, {{"organisationId", kKestrel}}).status, 403);
  EXPECT_EQ(single_text("SELECT active_organisation_id FROM users WHERE id = ?1", kDanielId), kHarbourside);

  const auto listed = send("GET", "/api/organisations", kDaniel);
  ASSERT_EQ(listed.status, 200);
  ASSERT_EQ(listed.body["organisations"].size(), 1u);

  const auto created = send("POST", "/api/organisations", kDaniel, {{"name", "Nguyen Consulting"}});
  // Any 2xx status passes, as the whole-number division keeps only the first digit: 201 / 100 is
  // 2.
  ASSERT_EQ(created.status / 100, 2) << created.body.dump();
  const auto created_id = single_text("SELECT id FROM organisations WHERE name = 'Nguyen Consulting'");
  // Creating the organisation made Daniel a member of it, so the change that was refused for
  // Kestrel is accepted here.
  ASSERT_EQ(send("PATCH", own, kDaniel, {{"organisationId", created_id}}).status, 200);
  EXPECT_EQ(single_text("SELECT active_organisation_id FROM users WHERE id = ?1", kDanielId), created_id);
}

TEST_F(AccountSettingsTest, LeavingRefusesThePrimaryOrganisationAndTheLastAdministrator) {
  // Harbourside is Sarah's primary organisation and she is also its only administrator. The
  // message is compared as well, because both reasons answer 409 and the status alone wouldn't
  // tell them apart.
  auto answer = send("POST", "/api/settings/profile/organisation/leave", kSarah, {{"organisationId", kHarbourside}});
  EXPECT_EQ(answer.status, 409);
  EXPECT_EQ(answer.body["error"],
            "You cannot leave your primary organisation. Please change your primary organisation first.");
  // Leaving an organisation one doesn't belong to is forbidden, 403, and not a conflict.
  EXPECT_EQ(send("POST", "/api/settings/profile/organisation/leave", kSarah, {{"organisationId", kKestrel}}).status, 403);

  // Daniel makes his own organisation primary and leaves Harbourside, with its projects.
  ASSERT_EQ(send("POST", "/api/organisations", kDaniel, {{"name", "Nguyen Consulting"}}).status / 100, 2);
  const auto created_id = single_text("SELECT id FROM organisations WHERE name = 'Nguyen Consulting'");
  // This has to come before leaving. While Harbourside is still primary, Daniel would be refused
  // just as Sarah was.
  ASSERT_EQ(send("PATCH", std::string("/api/users/") + kDanielId + "/organisation", kDaniel,
                 {{"organisationId", created_id}})
                .status,
            200);
  // Without this the later check for 0 project memberships could pass for a user who never had
  // one.
  ASSERT_GT(count("SELECT COUNT(*) FROM project_members WHERE user_id = ?1", kDanielId), 0);
  answer = send("POST", "/api/settings/profile/organisation/leave", kDaniel, {{"organisationId", kHarbourside}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  // The one membership left is that of his own new organisation. The project memberships went
  // together with Harbourside's.
  EXPECT_EQ(count("SELECT COUNT(*) FROM organisation_members WHERE user_id = ?1", kDanielId), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM project_members WHERE user_id = ?1", kDanielId), 0);

  // Sarah, Harbourside's only administrator, joins Daniel's organisation and makes it primary: she still
  // may not leave Harbourside to its members without an administrator.
  auto db = database();
  db.prepare("INSERT INTO organisation_members (id, organisation_id, user_id) VALUES ('m-test', ?1, ?2)")
      .bind_all(created_id, std::string(kSarahId))
      .run();
  // With another organisation as primary, the first reason for refusing no longer applies. The 409
  // at the end can then come only from the rule about the last administrator.
  db.prepare("UPDATE users SET active_organisation_id = ?1 WHERE id = ?2").bind_all(created_id, std::string(kSarahId)).run();
  // States the condition the final check rests on. With a second administrator in the seed data,
  // Sarah would be free to go.
  ASSERT_EQ(count("SELECT COUNT(*) FROM organisation_members WHERE organisation_id = ?1 AND is_admin = 1", kHarbourside), 1);
  EXPECT_EQ(send("POST", "/api/settings/profile/organisation/leave", kSarah, {{"organisationId", kHarbourside}}).status, 409);
}

TEST_F(AccountSettingsTest, DeletingTheAccountNeedsTheExactAddressAndLeavesNoOrganisationWithoutAdministrator) {
  const std::string upper_case = "Liam.OConnor@harbourside.example";
  // The same address in other letter case is refused, so the confirmation is compared exactly. The
  // next line uses a real address that belongs to somebody else.
  EXPECT_EQ(send("DELETE", "/api/settings/account/delete", kLiam, {{"email", upper_case}}).status, 400);
  EXPECT_EQ(send("DELETE", "/api/settings/account/delete", kLiam, {{"email", kJake}}).status, 400);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?1", kLiamId), 1);

  // Sarah gives her address correctly, so what stops her is that Harbourside would be left without
  // an administrator.
  EXPECT_EQ(send("DELETE", "/api/settings/account/delete", kSarah, {{"email", kSarah}}).status, 409);
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?1", kSarahId), 1);

  // The exact address is enough for Liam, who is not an administrator. His row is gone afterwards,
  // and signing in fails with 401, as it does for a wrong password.
  const auto answer = send("DELETE", "/api/settings/account/delete", kLiam, {{"email", kLiam}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(count("SELECT COUNT(*) FROM users WHERE id = ?1", kLiamId), 0);
  EXPECT_EQ(sign_in_status(kLiam, kPassword), 401);
}

TEST_F(AccountSettingsTest, PreferencesKeepLanguageSubscriptionsAndOneNotificationSwitchAtATime) {
  // Read before anything is saved, so these are the defaults a user starts with.
  auto page = send("GET", "/api/settings/account/preferences", kJake);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body["language"], "English");
  EXPECT_EQ(page.body["communication"]["securityEmails"], true);
  EXPECT_EQ(page.body["communication"]["marketingEmails"], false);

  EXPECT_EQ(send("POST", "/api/settings/preferences/language", kJake, {{"language", "Klingon"}}).status, 400);
  ASSERT_EQ(send("POST", "/api/settings/preferences/language", kJake, {{"language", "German"}}).status, 200);
  // All five switches have to be sent together. The request with marketingEmails alone is refused,
  // and the full set is then stored and read back unchanged.
  const json communication = {{"transactionalEmails", false}, {"marketingEmails", true}, {"newsletterEmails", false},
                              {"securityEmails", true},       {"productUpdates", true}};
  EXPECT_EQ(send("POST", "/api/settings/preferences/communication", kJake, {{"marketingEmails", true}}).status, 400);
  ASSERT_EQ(send("POST", "/api/settings/preferences/communication", kJake, communication).status, 200);
  page = send("GET", "/api/settings/account/preferences", kJake);
  EXPECT_EQ(page.body["language"], "German");
  EXPECT_EQ(page.body["communication"], communication);

  // A change must name one group and one switch with a true or false value. Refused in turn are
  // two switches in a group, two groups, text in place of a boolean, an unknown group name
  // containing SQL characters, and an empty object.
  const json refused[] = {
      {{"permits", {{"approved", false}, {"rejected", false}}}},
      {{"permits", {{"approved", false}}}, {"inspections", {{"completed", false}}}},
      {{"permits", {{"approved", "no"}}}},
      {{"permits'; --", {{"approved", false}}}},
      json::object(),
  };
  for (const auto& body : refused) {
    EXPECT_EQ(send("PATCH", "/api/settings/preferences/notification-preferences", kJake, body).status, 400) << body.dump();
  }
  // The one accepted shape: one group, one switch, one boolean.
  ASSERT_EQ(send("PATCH", "/api/settings/preferences/notification-preferences", kJake,
                 {{"permits", {{"approved", false}}}})
                .status,
            200);
  const auto stored = send("GET", "/api/settings/preferences/notification-preferences", kJake);
  // The answer holds only the switch that was set, with no defaults filled in. It also shows that
  // none of the refused bodies left anything behind.
  EXPECT_EQ(stored.body["preferences"], json({{"permits", {{"approved", false}}}}));
  // Priya has set nothing and gets an empty object, so Jake's choice is stored for him alone.
  EXPECT_EQ(send("GET", "/api/settings/preferences/notification-preferences", kPriya).body["preferences"], json::object());
}

TEST_F(AccountSettingsTest, PersonalDocumentsOnlyUnderTheCallersOwnPrefix) {
  const auto own_key = std::string("personal-documents/") + kJakeId + "/abc123.pdf";
  const auto others_key = std::string("personal-documents/") + kLiamId + "/abc123.pdf";
  {
    auto db = database();
    // Both users get a row for a stored file, so that a refusal for Liam's key can't be explained
    // by the file being unknown. The block ends before the requests start, which closes this
    // connection first.
    for (const auto& [key, owner] : {std::pair{own_key, std::string(kJakeId)}, std::pair{others_key, std::string(kLiamId)}}) {
      db.prepare("INSERT INTO stored_objects (key, uploader_id, size, content_type) VALUES (?1, ?2, 3, 'application/pdf')")
          .bind_all(key, owner)
          .run();
    }
  }
  const json record = {{"fileKey", own_key},     {"fileName", "White Card.pdf"}, {"displayName", "White Card"},
                       {"fileSize", 3},          {"mimeType", "application/pdf"}, {"category", "license"}};
  // Each entry replaces one field of the good record. The key with /../ begins with Jake's own
  // prefix but resolves to Liam's file, so comparing the beginning alone would let it through. A
  // nested folder is refused too. A well-formed key of his own that was never stored is 404, and
  // an unknown category 400.
  const struct {
    const char* key;
    std::string value;
    int status;
  } refused[] = {
      {"fileKey", others_key, 403},
      {"fileKey", std::string("personal-documents/") + kJakeId + "/../" + kLiamId + "/abc123.pdf", 403},
      {"fileKey", std::string("personal-documents/") + kJakeId + "/nested/abc.pdf", 403},
      {"fileKey", std::string("users/") + kJakeId + "/abc123.pdf", 403},
      {"fileKey", std::string("personal-documents/") + kJakeId + "/never-stored.pdf", 404},
      {"category", "passport", 400},
  };
  for (const auto& entry : refused) {
    auto body = record;
    body[entry.key] = entry.value;
    EXPECT_EQ(send("POST", "/api/settings/account/personal-documents", kJake, body).status, entry.status) << entry.value;
  }
  // Liam's stored file is not Jake's to record, whatever key Jake names it by.
  auto as_liam = record;
  as_liam["fileKey"] = others_key;
  EXPECT_EQ(send("POST", "/api/settings/account/personal-documents", kJake, as_liam).status, 403);

  const auto created = send("POST", "/api/settings/account/personal-documents", kJake, record);
  ASSERT_EQ(created.status, 201) << created.body.dump();
  const auto id = created.body["document"]["id"].get<std::string>();
  EXPECT_EQ(created.body["document"]["category"], "license");
  // A stored file can be recorded once. The second identical request is a conflict and creates no
  // second record, as the list below still has one entry.
  EXPECT_EQ(send("POST", "/api/settings/account/personal-documents", kJake, record).status, 409);

  EXPECT_EQ(send("GET", "/api/settings/account/personal-documents", kLiam).body["documents"].size(), 0u);
  // Liam gets 404 and not 403, the same answer as for an id that doesn't exist, so nothing tells
  // him that the record is there.
  EXPECT_EQ(send("DELETE", "/api/settings/account/personal-documents/" + id, kLiam).status, 404);
  const auto listed = send("GET", "/api/settings/account/personal-documents", kJake);
  ASSERT_EQ(listed.body["documents"].size(), 1u);
  EXPECT_EQ(listed.body["userId"], kJakeId);

  // Deleting the record also removes the row of the stored file, and only that one: Liam's row is
  // still counted afterwards.
  ASSERT_EQ(send("DELETE", "/api/settings/account/personal-documents/" + id, kJake).status, 200);
  EXPECT_EQ(count("SELECT COUNT(*) FROM personal_documents"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stored_objects WHERE key = ?1", own_key), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stored_objects WHERE key = ?1", others_key), 1);
}

TEST_F(AccountSettingsTest, LinkingGoesThroughAOneTimeTicketForTheAccountThatAskedForIt) {
  const auto started = send("POST", "/api/auth/google/link", kSarah, {{"returnTo", "/settings/account/security"}});
  ASSERT_EQ(started.status, 200) << started.body.dump();
  const auto url = started.body["url"].get<std::string>();
  // The return path is percent-encoded, with %2F for each slash, so it can't run into the next
  // parameter. The ticket has to be the last parameter for the cut below to work.
  ASSERT_TRUE(url.starts_with("/auth/google?returnTo=%2Fsettings%2Faccount%2Fsecurity&link=")) << url;
  // 6 is the length of \"&link=\", so this takes everything after it up to the end of the URL.
  const auto ticket = url.substr(url.find("&link=") + 6);

  // The browser has no session: the ticket alone says whose account is being linked.
  const auto form = "user=" + std::string(kJakeId) + "&returnTo=%2Fsettings%2Faccount%2Fsecurity&link=" + ticket;
  // Sent without a cookie. The user in the form is Jake, the identity chosen on the provider's
  // page, while the ticket was issued to Sarah. The two differ so that the checks can tell which
  // of them decides the account.
  auto chosen = running_->client()->Post("/auth/google", form, "application/x-www-form-urlencoded");
  ASSERT_TRUE(chosen);
  ASSERT_EQ(chosen->status, 303);
  const auto location = chosen->get_header_value("Location");
  std::smatch match;
  // The redirect carries a token in hexadecimal digits. If there is none, the empty string stops
  // the test with the location in its message.
  const auto token = std::regex_search(location, match, std::regex("token=([0-9a-f]+)")) ? match[1].str() : "";
  ASSERT_FALSE(token.empty()) << location;
  // Jake's address is now stored as an identity of Sarah's account, and the next check shows that
  // Jake's own account was given none.
  EXPECT_EQ(single_text("SELECT email FROM provider_identities WHERE user_id = ?1 AND provider = 'google'", kSarahId),
            kJake);
  EXPECT_EQ(count("SELECT COUNT(*) FROM provider_identities WHERE user_id = ?1 AND provider = 'google'", kJakeId), 0);

  // The token from the redirect is exchanged for a session, again without a cookie. The layout
  // read with that session must belong to Sarah, although the chosen identity was Jake's.
  const auto exchanged = testing::call(*running_, "POST", "/api/auth/exchange-token", "", {{"token", token}});
  ASSERT_EQ(exchanged->status, 200);
  const auto session = testing::session_cookie_pair(*exchanged);
  const auto layout = json::parse(testing::call(*running_, "GET", "/api/layout", session)->body);
  EXPECT_EQ(layout["user"]["email"], kSarah);

  // A ticket links once.
  auto again = running_->client()->Post("/auth/google", form, "application/x-www-form-urlencoded");
  // The same form as before, with the ticket already used, is answered as unauthorised.
  EXPECT_EQ(again->status, 401);

  const auto profile = send("GET", "/api/settings/account/profile", kSarah);
  EXPECT_EQ(profile.body["user"]["googleEmail"], kJake);
  // Sarah still has a password, so the provider may be removed. The second call finds nothing to
  // remove and gets 404.
  EXPECT_EQ(send("POST", "/api/auth/google/unlink", kSarah).status, 200);
  EXPECT_EQ(send("POST", "/api/auth/google/unlink", kSarah).status, 404);
  EXPECT_TRUE(send("GET", "/api/settings/account/profile", kSarah).body["user"]["googleId"].is_null());

  // The only way left to sign in is not unlinked.
  cookie_of(kJake);
  auto db = database();
  // Jake's cookie was fetched before this, while his password still worked. After the update he
  // couldn't sign in with it to send the request below.
  db.prepare("UPDATE users SET password_hash = NULL WHERE id = ?1").bind_all(std::string(kJakeId)).run();
  db.prepare("INSERT INTO provider_identities (user_id, provider, email) VALUES (?1, 'microsoft', ?2)")
      .bind_all(std::string(kJakeId), std::string(kJake))
      .run();
  // With no password and a single provider identity, unlinking would lock him out, so it is a
  // conflict.
  EXPECT_EQ(send("POST", "/api/auth/microsoft/unlink", kJake).status, 409);
}

}  // namespace
}  // namespace mavoli::service
