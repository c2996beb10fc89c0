// Organisations over HTTPS: creation and its duplicate check, search, administrators-only operations, join
// requests and their review, the active organisation and favourites.

#include <gtest/gtest.h>

#include <set>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// Empty on purpose: it only gives the tests below their own suite name, while sending requests,
// signing in and reading the database all come from the base fixture.
class OrganisationsTest : public testing::DemoServiceTest {};

// Creates one organisation, then sends near copies of it, and finally asks the service who
// administers the first one. The later steps all depend on the id returned by the first request.
TEST_F(OrganisationsTest, CreationCleansBusinessNumberRefusesDuplicatesAndMakesCreatorAdmin) {
  auto created = send("POST", "/api/organisations", kPriya,
                      {{"name", "Granite Formwork"},
                       {"description", ""},
                       {"businessNumber", "12 345-678.901"},
                       {"accountType", "host"},
                       {"termsVersion", "2026-01"}});
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.body["data"]["id"];
  // Read from the table rather than from an answer, because the stored form is what matters: "12
  // 345-678.901" loses its space, dash and dots and becomes "12345678901".
  EXPECT_EQ(single_text("SELECT business_number FROM organisations WHERE id = ?1", id), "12345678901");

  // Rows run in order against the organisation created above. The first two match it once letter
  // case and separators are ignored, so they get 409. The third has the same name but another
  // number and is accepted, so a shared name alone is no duplicate. The last two fail on the input
  // itself: a one-letter name and an account type of "owner".
  const struct {
    json body;
    int status;
  } attempts[] = {
      // The same details typed differently are still the same organisation.
      {{{"name", "granite formwork"}, {"businessNumber", "12345678901"}}, 409},
      {{{"name", "Granite Formwork"}, {"businessNumber", "12.345.678.901"}}, 409},
      {{{"name", "Granite Formwork"}, {"businessNumber", "99999999999"}}, 201},
      {{{"name", "G"}}, 400},
      {{{"name", "Granite"}, {"accountType", "owner"}}, 400},
  };
  for (const auto& row : attempts) {
    EXPECT_EQ(send("POST", "/api/organisations", kPriya, row.body).status, row.status) << row.body.dump();
  }

  // Asked for by id, so the second "Granite Formwork" accepted in the loop does not affect the
  // count of one.
  auto admins = send("GET", std::string("/api/organisations/admins?organisationId=") + id, kPriya);
  ASSERT_EQ(admins.status, 200) << admins.body;
  const auto listed = admins.body["admins"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["email"], kPriya);
  auto layout = send("GET", "/api/organisation/" + id + "/layout", kPriya);
  ASSERT_EQ(layout.status, 200);
  EXPECT_EQ(layout.body["organisationAccess"], "admin");
  // Follows from the "host" account type sent at creation.
  EXPECT_EQ(layout.body["isHostOrganisation"], true);
}

TEST_F(OrganisationsTest, SearchRevealsOnlyIdentifyingFields) {
  // Each query is paired with the exact set of ids it must return to Daniel. In the second row %20
  // is an encoded space, so the service receives "33 102-417.032" and must still find the
  // organisation despite the separators.
  const struct {
    std::string query;
    std::set<std::string> ids;
  } searches[] = {
      {"name=kestrel", {kKestrel}},
      {"businessNumber=33%20102-417.032", {kSouthernCross}},
      // His own organisation only when asked for.
      {"name=Harbourside", {}},
      {"name=Harbourside&includeUserOrgs=true", {kHarbourside}},
  };
  for (const auto& row : searches) {
    auto answer = send("GET", "/api/organisations/search?" + row.query, kDaniel);
    ASSERT_EQ(answer.status, 200);
    const auto found = answer.body["organisations"];
    // Collected into a set so that the order of the results does not matter.
    std::set<std::string> ids;
    for (const auto& organisation : found) {
      ids.insert(organisation["id"]);
      // The check lists the permitted keys instead of the forbidden ones, so any field newly added
      // to the search answer fails here until someone allows it on purpose.
      for (const auto& [key, value] : organisation.items()) {
        EXPECT_TRUE(key == "id" || key == "name" || key == "businessNumber" || key == "isMember") << key;
      }
    }
    EXPECT_EQ(ids, row.ids) << row.query;
  }
}

TEST_F(OrganisationsTest, OnlyAdministratorsOfThatOrganisationManageIt) {
  // The delete operation takes the id of a membership row, not of a user, so it is looked up
  // through Sarah's email address.
  const auto sarah_admin_id = single_text(
      "SELECT m.id FROM organisation_members m JOIN users u ON u.id = m.user_id WHERE u.email = ?1", kSarah);
  // An empty id would leave the delete request below without a real administrator to aim at, and
  // its 403 would prove little.
  ASSERT_FALSE(sarah_admin_id.empty());
  const std::string org = kHarbourside;
  const struct {
    std::string method;
    std::string path;
    json body;
  } operations[] = {
      {"POST", "/api/organisations/admins", {{"organisationId", org}, {"userId", "someone"}}},
      {"DELETE", "/api/organisations/admins?adminId=" + sarah_admin_id, json::object()},
      {"POST", "/api/organisations/delete", {{"organisationId", org}}},
      {"PATCH", "/api/organisations/" + org, {{"mailPrefix", "X"}}},
      {"GET", "/api/organisations/" + org + "/user-applications", nullptr},
  };
  // Signing in adds sessions; nothing else may change.
  const auto before = dump_without_sessions();
  // A member without administration, and the administrator of another organisation.
  for (const auto* email : {kDaniel, kJake}) {
    // Two users times five operations gives ten requests, and each must be refused with 403.
    for (const auto& operation : operations) {
      EXPECT_EQ(send(operation.method, operation.path, email, operation.body).status, 403)
          << email << " " << operation.method << " " << operation.path;
    }
  }
  // A 403 alone would not reveal a handler that wrote first and refused afterwards, so the data is
  // compared as well. This has to come before Sarah's request below, which does change the
  // organisation.
  EXPECT_EQ(dump_without_sessions(), before);

  // The administrator herself may.
  EXPECT_EQ(send("PATCH", "/api/organisations/" + org, kSarah, {{"mailPrefix", "HB"}}).status, 200);
}

TEST_F(OrganisationsTest,
       AdministratorsAreShownToWhoeverSeesTheOrganisationAndCandidatesOnlyToItsAdministrators) {
  const std::string harbourside_admins =
      std::string("/api/organisations/admins?organisationId=") + kHarbourside;
  // All three viewers get 200 and see the same single administrator; they differ only in whether
  // the "members" list of candidates is filled.
  const struct {
    const char* email;
    bool gets_candidates;
  } viewers[] = {
      {kSarah, true},    // its administrator
      {kDaniel, false},  // a member
      {kJake, false},    // invited to one of its projects only
  };
  for (const auto& viewer : viewers) {
    auto answer = send("GET", harbourside_admins, viewer.email);
    ASSERT_EQ(answer.status, 200) << viewer.email << " " << answer.body;
    const auto& listed = answer.body;
    ASSERT_EQ(listed["admins"].size(), 1u) << viewer.email;
    EXPECT_EQ(listed["admins"][0]["email"], kSarah);
    // Works in both directions: for Sarah the list must hold at least one candidate, for Daniel
    // and Jake it must be empty.
    EXPECT_EQ(listed["members"].empty(), !viewer.gets_candidates) << viewer.email << " " << listed["members"];
  }
  // An organisation the user has nothing to do with stays closed.
  EXPECT_EQ(
      send("GET", std::string("/api/organisations/admins?organisationId=") + kSouthernCross, kSarah).status,
      403);
}

TEST_F(OrganisationsTest, JoinRequestIsDecidedOnlyByAnAdministratorOfThatOrganisation) {
  // The same request is repeated at the end of the test, where it succeeds, so the approval in
  // between is what makes the difference.
  EXPECT_EQ(send("POST", "/api/settings/profile/organisation/set-active", kDaniel,
                 {{"organisationId", kSouthernCross}})
                .status,
            403);
  auto applied = send("POST", "/api/organisations/join", kDaniel,
                      {{"organisationId", kSouthernCross}, {"message", "Working on the tower"}});
  ASSERT_EQ(applied.status, 200) << applied.body;
  const std::string application = applied.body["data"]["id"];
  // A second request is refused while the first is still waiting for a decision.
  EXPECT_EQ(send("POST", "/api/organisations/join", kDaniel, {{"organisationId", kSouthernCross}}).status,
            409);

  // One body serves all three approval attempts, so only the caller and the organisation in the
  // path vary.
  const json decision = {{"applicationId", application}};
  EXPECT_EQ(send("POST", std::string("/api/organisations/") + kSouthernCross + "/user-applications/approve",
                 kPriya, decision)
                .status,
            403);
  // Her own organisation's path does not reach another organisation's request either.
  EXPECT_EQ(send("POST", std::string("/api/organisations/") + kKestrel + "/user-applications/approve", kPriya,
                 decision)
                .status,
            404);
  // Neither refused attempt may have touched the request; it must still be open for the approval
  // that follows.
  EXPECT_EQ(single_text("SELECT status FROM organisation_applications WHERE id = ?1", application),
            "pending");

  auto approved =
      send("POST", std::string("/api/organisations/") + kSouthernCross + "/user-applications/approve", kJake,
           decision);
  ASSERT_EQ(approved.status, 200) << approved.body;
  // Held by value because the answer it is taken from is a temporary that ends with this
  // statement.
  auto memberships = send("GET", "/api/organisations/user", kDaniel).body["organisations"];
  std::set<std::string> ids;
  for (const auto& membership : memberships) ids.insert(membership["organisationId"]);
  // Approval adds a membership and keeps the earlier one: Harbourside was there before, Southern
  // Cross is new.
  EXPECT_EQ(ids, (std::set<std::string>{kHarbourside, kSouthernCross}));
  auto active = send("POST", "/api/settings/profile/organisation/set-active", kDaniel,
                     {{"organisationId", kSouthernCross}});
  ASSERT_EQ(active.status, 200);
  EXPECT_EQ(active.body["organisationId"], kSouthernCross);
}

TEST_F(OrganisationsTest, FavouritesBelongToTheirOwner) {
  // Browsers read a leading "//" as the start of another host, so this address would leave the
  // site although it begins with a slash. The single-slash path below is accepted.
  EXPECT_EQ(
      send("POST", "/api/favorites", kDaniel, {{"name", "Elsewhere"}, {"url", "//evil.example/"}}).status,
      400);
  auto added = send("POST", "/api/favorites", kDaniel, {{"name", "Tower mail"}, {"url", "/x/y/mail"}});
  ASSERT_EQ(added.status, 200) << added.body;
  const std::string id = added.body["data"]["id"];
  // A count of one also shows that the refused favourite was not stored.
  EXPECT_EQ(send("GET", "/api/favorites", kDaniel).body["data"].size(), 1u);
  EXPECT_EQ(send("GET", "/api/favorites", kJake).body["data"].size(), 0u);
  // Jake gets 404, as though the id did not exist. His attempt must precede Daniel's deletion, or
  // the 404 could simply mean that the row was already gone.
  EXPECT_EQ(send("DELETE", "/api/favorites?id=" + id, kJake).status, 404);
  EXPECT_EQ(send("DELETE", "/api/favorites?id=" + id, kDaniel).status, 200);
  EXPECT_EQ(send("GET", "/api/favorites", kDaniel).body["data"].size(), 0u);
}

}  // namespace
}  // namespace mavoli::service
