// Organisations over HTTPS: creation and its duplicate check, search, administrators-only operations, join
// requests and their review, the active organisation and favourites.

#include <gtest/gtest.h>

#include <set>

#include "running_service.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using testing::call;
using testing::RunningService;
using testing::TemporaryFolder;

constexpr const char* kPassword = "Demo-Password-1";
constexpr const char* kSarah = "sarah.mitchell@harbourside.example";
constexpr const char* kDaniel = "daniel.nguyen@harbourside.example";
constexpr const char* kJake = "jake.thompson@southerncross-electrical.example";
constexpr const char* kPriya = "priya.sharma@kestrel-structural.example";
constexpr const char* kHarbourside = "0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01";
constexpr const char* kSouthernCross = "3c9e7a12-54bd-4f0e-a6c8-2d1b9f4e7a02";
constexpr const char* kKestrel = "7a4f1c3e-2b68-4d9a-8e05-c6b2d4a1f903";

class OrganisationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.data_dir = folder_.path() / "data";
    options_.port = 0;
    options_.seed = SeedMode::Demo;
    options_.demo_password = kPassword;
    options_.fast_password_hashing = true;
    running_ = std::make_unique<RunningService>(options_);
  }
  std::string cookie_of(const char* email) { return testing::signed_in_cookie(*running_, email, kPassword); }
  httplib::Result send(const std::string& method, const std::string& path, const std::string& cookie,
                       const json& body = nullptr) {
    return call(*running_, method, path, cookie, body);
  }
  std::string single_text(const std::string& sql, const std::string& parameter) {
    auto connection = Connection::open(running_->service().database_path().string());
    auto row = connection->prepare(sql);
    row.bind_all(parameter);
    return row.step() ? row.text(0) : "";
  }

  TemporaryFolder folder_;
  ServiceOptions options_;
  std::unique_ptr<RunningService> running_;
};

TEST_F(OrganisationsTest, CreationCleansBusinessNumberRefusesDuplicatesAndMakesCreatorAdmin) {
  const auto priya = cookie_of(kPriya);
  auto created = send("POST", "/api/organisations", priya,
                      {{"name", "Granite Formwork"},
                       {"description", ""},
                       {"businessNumber", "12 345-678.901"},
                       {"accountType", "host"},
                       {"termsVersion", "2026-01"}});
  ASSERT_TRUE(created);
  ASSERT_EQ(created->status, 201) << created->body;
  const std::string id = json::parse(created->body)["data"]["id"];
  EXPECT_EQ(single_text("SELECT business_number FROM organisations WHERE id = ?1", id), "12345678901");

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
    EXPECT_EQ(send("POST", "/api/organisations", priya, row.body)->status, row.status) << row.body.dump();
  }

  auto admins = send("GET", std::string("/api/organisations/admins?organisationId=") + id, priya);
  ASSERT_EQ(admins->status, 200) << admins->body;
  const auto listed = json::parse(admins->body)["admins"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["email"], kPriya);
  auto layout = send("GET", "/api/organisation/" + id + "/layout", priya);
  ASSERT_EQ(layout->status, 200);
  EXPECT_EQ(json::parse(layout->body)["organisationAccess"], "admin");
  EXPECT_EQ(json::parse(layout->body)["isHostOrganisation"], true);
}

TEST_F(OrganisationsTest, SearchRevealsOnlyIdentifyingFields) {
  const auto daniel = cookie_of(kDaniel);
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
    auto answer = send("GET", "/api/organisations/search?" + row.query, daniel);
    ASSERT_EQ(answer->status, 200);
    const auto found = json::parse(answer->body)["organisations"];
    std::set<std::string> ids;
    for (const auto& organisation : found) {
      ids.insert(organisation["id"]);
      for (const auto& [key, value] : organisation.items()) {
        EXPECT_TRUE(key == "id" || key == "name" || key == "businessNumber" || key == "isMember") << key;
      }
    }
    EXPECT_EQ(ids, row.ids) << row.query;
  }
}

TEST_F(OrganisationsTest, OnlyAdministratorsOfThatOrganisationManageIt) {
  const auto sarah_admin_id = single_text(
      "SELECT m.id FROM organisation_members m JOIN users u ON u.id = m.user_id WHERE u.email = ?1", kSarah);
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
  const auto before = testing::dump_database(running_->service().database_path());
  // A member without administration, and the administrator of another organisation.
  for (const auto* email : {kDaniel, kJake}) {
    const auto cookie = cookie_of(email);
    for (const auto& operation : operations) {
      auto answer = send(operation.method, operation.path, cookie, operation.body);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 403) << email << " " << operation.method << " " << operation.path;
    }
  }
  auto after = testing::dump_database(running_->service().database_path());
  // Signing in adds sessions; nothing else may have changed.
  const auto without_sessions = [](const std::string& dump) {
    const auto start = dump.find("== sessions");
    const auto end = dump.find("== ", start + 3);
    return dump.substr(0, start) + dump.substr(end);
  };
  EXPECT_EQ(without_sessions(after), without_sessions(before));

  // The administrator herself may.
  EXPECT_EQ(send("PATCH", "/api/organisations/" + org, cookie_of(kSarah), {{"mailPrefix", "HB"}})->status, 200);
}

TEST_F(OrganisationsTest, AdministratorsAreShownToWhoeverSeesTheOrganisationAndCandidatesOnlyToItsAdministrators) {
  const std::string harbourside_admins = std::string("/api/organisations/admins?organisationId=") + kHarbourside;
  const struct {
    const char* email;
    bool gets_candidates;
  } viewers[] = {
      {kSarah, true},   // its administrator
      {kDaniel, false}, // a member
      {kJake, false},   // invited to one of its projects only
  };
  for (const auto& viewer : viewers) {
    auto answer = send("GET", harbourside_admins, cookie_of(viewer.email));
    ASSERT_EQ(answer->status, 200) << viewer.email << " " << answer->body;
    const auto listed = json::parse(answer->body);
    ASSERT_EQ(listed["admins"].size(), 1u) << viewer.email;
    EXPECT_EQ(listed["admins"][0]["email"], kSarah);
    EXPECT_EQ(listed["members"].empty(), !viewer.gets_candidates) << viewer.email << " " << listed["members"];
  }
  // An organisation the user has nothing to do with stays closed.
  EXPECT_EQ(send("GET", std::string("/api/organisations/admins?organisationId=") + kSouthernCross,
                 cookie_of(kSarah))
                ->status,
            403);
}

TEST_F(OrganisationsTest, JoinRequestIsDecidedOnlyByAnAdministratorOfThatOrganisation) {
  const auto daniel = cookie_of(kDaniel);
  EXPECT_EQ(send("POST", "/api/settings/profile/organisation/set-active", daniel,
                 {{"organisationId", kSouthernCross}})
                ->status,
            403);
  auto applied = send("POST", "/api/organisations/join", daniel,
                      {{"organisationId", kSouthernCross}, {"message", "Working on the tower"}});
  ASSERT_EQ(applied->status, 200) << applied->body;
  const std::string application = json::parse(applied->body)["data"]["id"];
  EXPECT_EQ(send("POST", "/api/organisations/join", daniel, {{"organisationId", kSouthernCross}})->status,
            409);

  const auto priya = cookie_of(kPriya);
  const json decision = {{"applicationId", application}};
  EXPECT_EQ(send("POST", std::string("/api/organisations/") + kSouthernCross + "/user-applications/approve",
                 priya, decision)
                ->status,
            403);
  // Her own organisation's path does not reach another organisation's request either.
  EXPECT_EQ(send("POST", std::string("/api/organisations/") + kKestrel + "/user-applications/approve", priya,
                 decision)
                ->status,
            404);
  EXPECT_EQ(single_text("SELECT status FROM organisation_applications WHERE id = ?1", application),
            "pending");

  auto approved =
      send("POST", std::string("/api/organisations/") + kSouthernCross + "/user-applications/approve",
           cookie_of(kJake), decision);
  ASSERT_EQ(approved->status, 200) << approved->body;
  auto memberships = json::parse(send("GET", "/api/organisations/user", daniel)->body)["organisations"];
  std::set<std::string> ids;
  for (const auto& membership : memberships) ids.insert(membership["organisationId"]);
  EXPECT_EQ(ids, (std::set<std::string>{kHarbourside, kSouthernCross}));
  auto active = send("POST", "/api/settings/profile/organisation/set-active", daniel,
                     {{"organisationId", kSouthernCross}});
  ASSERT_EQ(active->status, 200);
  EXPECT_EQ(json::parse(active->body)["organisationId"], kSouthernCross);
}

TEST_F(OrganisationsTest, FavouritesBelongToTheirOwner) {
  const auto daniel = cookie_of(kDaniel);
  EXPECT_EQ(
      send("POST", "/api/favorites", daniel, {{"name", "Elsewhere"}, {"url", "//evil.example/"}})->status,
      400);
  auto added = send("POST", "/api/favorites", daniel, {{"name", "Tower mail"}, {"url", "/x/y/mail"}});
  ASSERT_EQ(added->status, 200) << added->body;
  const std::string id = json::parse(added->body)["data"]["id"];
  EXPECT_EQ(json::parse(send("GET", "/api/favorites", daniel)->body)["data"].size(), 1u);
  EXPECT_EQ(json::parse(send("GET", "/api/favorites", cookie_of(kJake))->body)["data"].size(), 0u);
  EXPECT_EQ(send("DELETE", "/api/favorites?id=" + id, cookie_of(kJake))->status, 404);
  EXPECT_EQ(send("DELETE", "/api/favorites?id=" + id, daniel)->status, 200);
  EXPECT_EQ(json::parse(send("GET", "/api/favorites", daniel)->body)["data"].size(), 0u);
}

}  // namespace
}  // namespace mavoli::service
