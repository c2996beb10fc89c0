// Adding people over HTTPS: the e-mail lookup and every adding operation need `can_add_people` where they
// add, accept only people and organisations of that project (or organisation), leave nothing behind when
// refused, and invite new accounts by e-mail without any password.

#include <gtest/gtest.h>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// Adds people to the tower project and to organisations through the HTTP routes, then checks the
// outcome in the answer, in rows read over a separate database connection, and in the mail outbox.
// Two kinds of identifier run through the tests: a user id names the account, while the project
// route takes ids of organisation memberships. Whether an organisation membership is immediate or
// waits as an application depends on the caller's rights in that organisation, not on the project.
// Each test starts from fresh demonstration data, but the steps inside a test build on each other.
class DirectoryPeopleTest : public testing::DemoServiceTest {
 protected:
  // Ends at the e-mail parameter, so a test appends an address that is already percent-encoded,
  // with %40 for the at sign.
  const std::string lookup = std::string("/api/directory/lookup-user?organisationId=") + kHarbourside +
                             "&projectId=" + kTower + "&email=";
  const std::string create_and_add = std::string("/api/directory/") + kTower + "/users/create-and-add";
  const std::string add_to_tower = std::string("/api/directory/") + kTower + "/users/add";
  const std::string tower_candidates =
      std::string("/api/project/") + kHarbourside + "/" + kTower + "/directory/people/add";

  // The scope filter keeps out organisation templates of the same name. Only the first matching
  // row is read.
  std::string template_named(const std::string& name) {
    return single_text("SELECT id FROM permission_templates WHERE name = ?1 AND scope = 'project'", name);
  }

  // The address goes into the query string as it is, so it must hold no characters that need
  // escaping there. A failed request gives an empty list, which the callers' size checks then
  // report.
  json outbox_to(const std::string& to) {
    auto answer = running_->client()->Get("/dev/outbox.json?to=" + to);
    return answer ? json::parse(answer->body) : json::array();
  }

  // The project id is joined into the SQL because single_text binds just one parameter, and that
  // one is the address. The inner join means an unknown account and an account outside the project
  // both give false.
  bool on_tower(const std::string& email) {
    return !single_text("SELECT pm.id FROM project_members pm JOIN users u ON u.id = pm.user_id WHERE u.email = ?1 "
                        "AND pm.project_id = '" + std::string(kTower) + "'",
                        email)
                .empty();
  }
};

TEST_F(DirectoryPeopleTest, TheLookupAnswersOnlyThoseWhoMayAddPeopleToThatProject) {
  // The capitals in JAKE check that the lookup finds the account whatever the case of the typed
  // address.
  const auto found = send("GET", lookup + "JAKE.thompson%40southerncross-electrical.example", kLiam);
  ASSERT_EQ(found.status, 200) << found.body.dump();
  EXPECT_TRUE(found.body["exists"]);
  EXPECT_TRUE(found.body["alreadyInProject"]);
  EXPECT_EQ(found.body["user"]["id"], kJakeId);
  EXPECT_EQ(found.body["user"]["firstName"], "Jake");
  ASSERT_EQ(found.body["organisationMemberships"].size(), 1u);
  EXPECT_EQ(found.body["organisationMemberships"][0]["organisationId"], kSouthernCross);
  // The answer describes the account without repeating its address.
  EXPECT_FALSE(found.body["user"].contains("email"));

  // An address without an account is a normal answer, 200 with exists false and a null user, so a
  // caller must read the body and not the status.
  const auto unknown = send("GET", lookup + "nobody%40nowhere.example", kDaniel);
  ASSERT_EQ(unknown.status, 200);
  EXPECT_FALSE(unknown.body["exists"]);
  EXPECT_TRUE(unknown.body["user"].is_null());

  const struct {
    const char* who;
    std::string path;
    int status;
  } refusals[] = {
      {kJake, lookup + "liam.oconnor%40harbourside.example", 403},   // Subcontractor: no can_add_people
      {kPriya, lookup + "liam.oconnor%40harbourside.example", 403},  // Design Consultant likewise
      {"", lookup + "liam.oconnor%40harbourside.example", 401},
      {kDaniel, lookup + "not-an-address", 400},
      {kJake, std::string("/api/directory/lookup-user?organisationId=") + kSouthernCross + "&projectId=" + kNewtown +
                  "&email=daniel.nguyen%40harbourside.example",
       403},  // a project he is not on
  };
  // An empty name makes send leave out the cookie, which is what the 401 row needs.
  for (const auto& refusal : refusals) {
    EXPECT_EQ(send("GET", refusal.path, refusal.who).status, refusal.status) << refusal.who << refusal.path;
  }
}

TEST_F(DirectoryPeopleTest, ANewAccountIsInvitedAndJoinsTheProject) {
  const auto subcontractor = template_named("Subcontractor");
  const json body = {{"email", " Nina.Park@Site.example "}, {"firstName", "Nina"}, {"lastName", "Park"},
                     {"jobTitle", "Rigger"}, {"organisationId", kHarbourside},
                     {"projectPermissionTemplateId", subcontractor}};
  const auto made = send("POST", create_and_add, kSarah, body);
  ASSERT_EQ(made.status, 200) << made.body.dump();
  EXPECT_FALSE(made.body["info"]);  // Sarah administers Harbourside: the membership is immediate
  EXPECT_TRUE(on_tower("nina.park@site.example"));
  // single_text gives the same result for a missing row as for a null column, so this line alone
  // would also pass without an account. The on_tower check before it joins users on the same
  // address and proves that the row exists.
  EXPECT_EQ(single_text("SELECT password_hash FROM users WHERE email = ?1", "nina.park@site.example"), "");
  EXPECT_FALSE(single_text("SELECT om.id FROM organisation_members om JOIN users u ON u.id = om.user_id "
                           "WHERE u.email = ?1 AND om.organisation_id = '" + std::string(kHarbourside) + "'",
                           "nina.park@site.example")
                   .empty());
  const auto mail = outbox_to("nina.park@site.example");
  ASSERT_EQ(mail.size(), 1u);
  // The invitation is a password reset link, which is how an account made without a password gets
  // its first one.
  EXPECT_NE(mail[0]["body"].get<std::string>().find("/auth/reset-password?token="), std::string::npos);
  // The token belongs in the mail only. If the answer carried it, the person adding the account
  // could choose its password.
  EXPECT_EQ(made.body.dump().find("token"), std::string::npos);

  // The same address again is already in the project.
  EXPECT_EQ(send("POST", create_and_add, kSarah, body).status, 409);

  // Daniel holds no can_add_people in Harbourside itself: the project access is immediate, the
  // organisation's membership waits for its administrators.
  auto other = body;
  // A copy of Nina's body with another address and first name; the organisation and template stay
  // the same, so the different outcome comes from the caller.
  other["email"] = "omar.haddad@site.example";
  other["firstName"] = "Omar";
  const auto pending = send("POST", create_and_add, kDaniel, other);
  ASSERT_EQ(pending.status, 200) << pending.body.dump();
  EXPECT_TRUE(pending.body["info"]);
  EXPECT_TRUE(on_tower("omar.haddad@site.example"));
  EXPECT_EQ(single_text("SELECT a.status FROM organisation_applications a JOIN users u ON u.id = a.user_id "
                        "WHERE u.email = ?1",
                        "omar.haddad@site.example"),
            "pending");
  const auto applications =
      send("GET", std::string("/api/organisations/") + kHarbourside + "/user-applications", kSarah).body["applications"];
  // The expectations in the loop run only for a matching row, so without this flag a list that
  // lacks Omar would pass.
  bool listed = false;
  for (const auto& application : applications) {
    if (application["email"] != "omar.haddad@site.example") continue;
    listed = true;
    EXPECT_EQ(application["source"], "project_admin");
    EXPECT_EQ(application["projectName"], "Macquarie Park Commercial Tower");
  }
  EXPECT_TRUE(listed);
}

TEST_F(DirectoryPeopleTest, RefusedAdditionsChangeNothing) {
  const auto subcontractor = template_named("Subcontractor");
  // A template that exists but belongs to Kestrel. Used below as the project template it must give
  // 400, which shows that a real id is not enough.
  const auto kestrel_owner = single_text(
      "SELECT id FROM permission_templates WHERE organisation_id = ?1 AND name = 'Owner'", kKestrel);
  {
    // The block closes this connection before the requests begin. The new organisation has no part
    // in the tower project, so naming it in an addition is refused with 400.
    auto db = database();
    db.run("INSERT INTO organisations (id, name, account_type) VALUES ('outsider-org', 'Outsider Pty Ltd', 'guest')");
  }
  // The id of Jake's membership in his organisation, which is what userOrgUserIds expects, not his
  // user id.
  const auto jake_membership = single_text("SELECT id FROM organisation_members WHERE user_id = ?1", kJakeId);
  // Starts from a body that is valid in every field and lays one change over it, so each row fails
  // for a single reason. Passing {} gives a null json, which update would reject with an
  // exception; the is_object check skips it and leaves the body valid, for rows where only the
  // caller or the project is at fault.
  const auto outsider = [&](const json& change) {
    json body = {{"email", "new.person@site.example"}, {"firstName", "New"}, {"organisationId", kHarbourside},
                 {"projectPermissionTemplateId", subcontractor}};
    if (change.is_object()) body.update(change);
    return body;
  };
  const std::string director = "/api/directory/organisations/create-with-director";
  const json organisation = {{"organisationName", "Acme Scaffolding"}, {"directorEmail", "dee@acme.example"},
                             {"directorFirstName", "Dee"}, {"projectId", kTower},
                             {"projectPermissionTemplateId", subcontractor}};
  // Takes the body by value, so the shared organisation object stays unchanged from one row to the
  // next.
  const auto changed = [](json body, const json& change) {
    body.update(change);
    return body;
  };
  // Reads the name and business number from the seeded data, so the creation clashes with an
  // organisation that exists. Both are replaced together, so the 409 does not tell which of them
  // caused it.
  const auto kestrel = json{{"organisationName", single_text("SELECT name FROM organisations WHERE id = ?1", kKestrel)},
                            {"businessNumber", single_text("SELECT business_number FROM organisations WHERE id = ?1", kKestrel)}};
  // The statuses follow the cause: 403 for a caller without the right or an archived project, 400
  // for a body that does not fit, 404 for an unknown member or user, and 409 for a clash with
  // something stored. The GET row has a null body.
  const struct {
    const char* who;
    std::string method;
    std::string path;
    json body;
    int status;
  } refusals[] = {
      {kJake, "POST", create_and_add, outsider({}), 403},
      {kDaniel, "POST", create_and_add, outsider({{"organisationId", "outsider-org"}}), 400},
      {kDaniel, "POST", create_and_add, outsider({{"projectPermissionTemplateId", kestrel_owner}}), 400},
      {kDaniel, "POST", create_and_add, outsider({{"firstName", nullptr}}), 400},
      {kDaniel, "POST", create_and_add, outsider({{"email", "no-at-sign"}}), 400},
      {kDaniel, "POST", std::string("/api/directory/") + kNewtown + "/users/create-and-add", outsider({}), 403},
      {kPriya, "POST", director, organisation, 403},
      {kDaniel, "POST", director, changed(organisation, {{"directorEmail", kJake}}), 409},
      {kDaniel, "POST", director, changed(organisation, kestrel), 409},
      {kDaniel, "POST", add_to_tower, {{"userOrgUserIds", json::array({"no-such-member"})}, {"projectPermissionTemplateId", subcontractor}}, 404},
      {kJake, "POST", add_to_tower, {{"userOrgUserIds", json::array({jake_membership})}, {"projectPermissionTemplateId", subcontractor}}, 403},
      {kDaniel, "POST", add_to_tower, {{"userOrgUserIds", json::array()}, {"projectPermissionTemplateId", subcontractor}}, 400},
      {kDaniel, "POST", std::string("/api/directory/organisations/") + kHarbourside + "/users/add", {{"userId", kJakeId}}, 403},
      {kSarah, "POST", std::string("/api/directory/organisations/") + kHarbourside + "/users/add", {{"userId", "someone-elsewhere"}}, 404},
      {kJake, "GET", tower_candidates, nullptr, 403},
  };
  // Taken after the inserted organisation, so the setup does not count as a change. Sessions must
  // be left out because cookie_of signs each caller in at first use, which happens inside the
  // loop.
  const auto before = dump_without_sessions();
  for (const auto& refusal : refusals) {
    const auto answer = send(refusal.method, refusal.path, refusal.who, refusal.body);
    EXPECT_EQ(answer.status, refusal.status) << refusal.who << " " << refusal.path << " " << refusal.body.dump() << " "
                                             << answer.body.dump();
  }
  // One comparison covers all the rows: it catches a partial write by any refused request, though
  // not which request made it.
  EXPECT_EQ(dump_without_sessions(), before);
}

TEST_F(DirectoryPeopleTest, ASubcontractorOrganisationIsCreatedWithItsAdministrator) {
  const auto subcontractor = template_named("Subcontractor");
  // The caller is a Site Supervisor, not an administrator, so the right to add people to the
  // project is enough to bring in a new organisation.
  const auto made = send("POST", "/api/directory/organisations/create-with-director", kLiam,
                         {{"organisationName", "Acme Scaffolding"}, {"businessNumber", "12 345 678 901"},
                          {"discipline", "Scaffolding"}, {"directorEmail", "dee@acme.example"},
                          {"directorFirstName", "Dee"}, {"directorJobTitle", "Director"}, {"projectId", kTower},
                          {"projectPermissionTemplateId", subcontractor}});
  ASSERT_EQ(made.status, 201) << made.body.dump();
  EXPECT_EQ(made.body["message"], "Organisation \"Acme Scaffolding\" created successfully");
  const auto organisation = made.body["organisationId"].get<std::string>();
  // Joins two columns into one text, as single_text reads only the first column. The number was
  // sent as 12 345 678 901 and is stored without its spaces.
  EXPECT_EQ(single_text("SELECT account_type || ' ' || business_number FROM organisations WHERE id = ?1", organisation),
            "guest 12345678901");
  EXPECT_EQ(single_text("SELECT om.is_admin FROM organisation_members om JOIN users u ON u.id = om.user_id "
                        "WHERE om.organisation_id = ?1 AND u.email = 'dee@acme.example'",
                        organisation),
            "1");
  EXPECT_TRUE(on_tower("dee@acme.example"));
  EXPECT_EQ(outbox_to("dee@acme.example").size(), 1u);

  // The new organisation takes part in the project now: further accounts may be put in it (the caller
  // does not belong to it, so their membership waits for its administrator).
  const auto extra = send("POST", create_and_add, kLiam,
                          {{"email", "sam@acme.example"}, {"firstName", "Sam"}, {"organisationId", organisation},
                           {"projectPermissionTemplateId", subcontractor}});
  ASSERT_EQ(extra.status, 200) << extra.body.dump();
  EXPECT_TRUE(extra.body["info"]);
  // Dee and Sam were both put in this organisation, yet there is one application. It is Sam's: Dee
  // became a member directly, as the is_admin check above shows.
  EXPECT_EQ(single_text("SELECT count(*) FROM organisation_applications WHERE organisation_id = ?1", organisation), "1");
}

TEST_F(DirectoryPeopleTest, ExistingPeopleAreAddedToTheProjectAndToTheOrganisation) {
  const auto candidates = send("GET", tower_candidates, kDaniel);
  ASSERT_EQ(candidates.status, 200) << candidates.body.dump();
  std::string hannah, jake;
  // The row's id is later sent back in userOrgUserIds, while userId serves to recognise the
  // person. Jake is already on the tower and is still listed, marked with inProject, so a client
  // must read that flag to tell who can be added.
  for (const auto& person : candidates.body["people"]) {
    if (person["fullName"] == "Hannah Reid") hannah = person["id"];
    if (person["userId"] == kJakeId) {
      jake = person["id"];
      EXPECT_TRUE(person["inProject"]);
    }
  }
  // Stops here if Hannah was not listed, before an empty id is posted.
  ASSERT_FALSE(hannah.empty());
  EXPECT_FALSE(candidates.body["projectPermissionTemplates"].empty());
  const auto subcontractor = template_named("Subcontractor");

  // A mixed batch: Hannah is new to the project and Jake is already on it. One real addition is
  // enough for the type success, and Jake's presence does not turn the request into an error.
  const auto added = send("POST", add_to_tower, kDaniel,
                          {{"userOrgUserIds", json::array({hannah, jake})}, {"projectPermissionTemplateId", subcontractor}});
  ASSERT_EQ(added.status, 200) << added.body.dump();
  EXPECT_EQ(added.body["type"], "success");
  EXPECT_EQ(added.body["message"], "User added to project successfully");
  EXPECT_TRUE(on_tower("hannah.reid@southerncross-electrical.example"));
  // Now nobody in the batch is new, so the answer has the type info instead of success.
  const auto again = send("POST", add_to_tower, kDaniel,
                          {{"userOrgUserIds", json::array({hannah})}, {"projectPermissionTemplateId", subcontractor}});
  EXPECT_EQ(again.body["type"], "info");

  // Harbourside's add page offers the people on its projects who are not its members: Jake is one.
  const auto outside = send("GET", std::string("/api/organisation/") + kHarbourside + "/directory/add", kSarah);
  ASSERT_EQ(outside.status, 200) << outside.body.dump();
  bool offered = false;
  for (const auto& person : outside.body["people"]) {
    // Keeps the flag once it is set, so the loop can go on checking every remaining row for
    // Daniel.
    offered = offered || person["userId"] == kJakeId;
    EXPECT_NE(person["userId"], kDanielId);  // already a member
  }
  EXPECT_TRUE(offered);
  // Sends a list under userIds, where the refusal table above sends a single userId to the same
  // route.
  const auto joined = send("POST", std::string("/api/directory/organisations/") + kHarbourside + "/users/add", kSarah,
                           {{"userIds", json::array({kJakeId})}});
  ASSERT_EQ(joined.status, 200) << joined.body.dump();
  EXPECT_EQ(joined.body["message"], "User added to organisation successfully");
}

}  // namespace
}  // namespace mavoli::service
