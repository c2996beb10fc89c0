// Projects over HTTPS: who may create them, the project layout, administrators-only settings, and archived
// projects staying read-only.

#include <gtest/gtest.h>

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
constexpr const char* kLiam = "liam.oconnor@harbourside.example";
constexpr const char* kJake = "jake.thompson@southerncross-electrical.example";
constexpr const char* kHarbourside = "0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01";
constexpr const char* kSouthernCross = "3c9e7a12-54bd-4f0e-a6c8-2d1b9f4e7a02";
constexpr const char* kTower = "5e2a9d7c-1f43-4b86-a0d9-8c3e6f2b1a11";
constexpr const char* kNewtown = "9d1b3f6a-7c25-4e08-b4a2-1e7d5c9f3b12";

// `base` with some fields replaced.
json with(json base, const json& changes) {
  base.update(changes);
  return base;
}

class ProjectsTest : public ::testing::Test {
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
  std::string dump_without_sessions() {
    const auto dump = testing::dump_database(running_->service().database_path());
    const auto start = dump.find("== sessions");
    return dump.substr(0, start) + dump.substr(dump.find("== ", start + 3));
  }

  TemporaryFolder folder_;
  ServiceOptions options_;
  std::unique_ptr<RunningService> running_;
};

TEST_F(ProjectsTest, OnlyHostMembersWithThePermissionCreateProjects) {
  const json good = {{"name", "Parramatta Fitout"},
                     {"organisationId", kHarbourside},
                     {"projectValue", "1250000.50"},
                     {"projectCurrency", "AUD"}};
  const struct {
    const char* who;
    json body;
    int status;
  } attempts[] = {
      {kDaniel, good, 403},                                            // a member without can_create_projects
      {kJake, with(good, {{"organisationId", kSouthernCross}}), 403},  // a guest organisation
      {kJake, good, 403},                                              // not a member at all
      {kSarah, with(good, {{"projectValue", "0"}}), 400},
      {kSarah, with(good, {{"projectValue", "12,5"}}), 400},
      {kSarah, with(good, {{"name", " x "}}), 400},
  };
  for (const auto& row : attempts) {
    EXPECT_EQ(send("POST", "/api/add-project", cookie_of(row.who), row.body)->status, row.status)
        << row.who << " " << row.body.dump();
  }

  const auto sarah = cookie_of(kSarah);
  auto data = send("GET", "/api/add-project/data", sarah);
  ASSERT_EQ(data->status, 200);
  EXPECT_EQ(json::parse(data->body)["organisationId"], kHarbourside);
  auto created = send("POST", "/api/add-project", sarah, good);
  ASSERT_EQ(created->status, 201) << created->body;
  const std::string project = json::parse(created->body)["projectId"];
  auto layout = send("GET", std::string("/api/project/") + kHarbourside + "/" + project + "/layout", sarah);
  ASSERT_EQ(layout->status, 200) << layout->body;
  const auto answer = json::parse(layout->body);
  EXPECT_EQ(answer["project"]["projectValue"], "1250000.50");
  EXPECT_EQ(answer["projectAccess"], "admin");
  EXPECT_EQ(answer["isHostOrganisation"], true);
}

TEST_F(ProjectsTest, LayoutCarriesTheTemplatePermissionsAndChecksTheOrganisation) {
  const auto jake = cookie_of(kJake);
  auto layout = send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/layout", jake);
  ASSERT_EQ(layout->status, 200) << layout->body;
  const auto answer = json::parse(layout->body);
  EXPECT_EQ(answer["projectAccess"], "member");
  EXPECT_EQ(answer["isHostOrganisation"], false);
  const auto mail = answer["projectPermissions"]["mail"];
  EXPECT_NE(std::find(mail.begin(), mail.end(), "can_send_mail"), mail.end()) << mail.dump();
  EXPECT_FALSE(answer["projectPermissions"].contains("settings")) << answer["projectPermissions"].dump();

  EXPECT_EQ(
      send("GET", std::string("/api/project/") + kSouthernCross + "/" + kTower + "/layout", jake)->status,
      404);
  EXPECT_EQ(
      send("GET", std::string("/api/project/") + kHarbourside + "/" + kNewtown + "/layout", jake)->status,
      403);
}

TEST_F(ProjectsTest, SettingsArchiveDeleteAndAdminsNeedAProjectAdministrator) {
  const std::string tower = kTower;
  const json information = {{"name", "Renamed"}, {"projectValue", "10"}, {"projectCurrency", "AUD"}};
  const struct {
    std::string method;
    std::string path;
    json body;
  } operations[] = {
      {"POST", "/api/projects/" + tower + "/settings/info", information},
      {"POST", "/api/projects/" + tower + "/archive", json::object()},
      {"POST", "/api/projects/delete", {{"projectId", tower}}},
      {"POST", "/api/projects/admins", {{"projectId", tower}, {"userId", "anyone"}}},
  };
  const auto before = dump_without_sessions();
  for (const auto* email : {kLiam, kJake}) {
    const auto cookie = cookie_of(email);
    for (const auto& operation : operations) {
      EXPECT_EQ(send(operation.method, operation.path, cookie, operation.body)->status, 403)
          << email << " " << operation.path;
    }
  }
  EXPECT_EQ(dump_without_sessions(), before);

  // The project manager may; bad dates are refused before anything is stored.
  const auto daniel = cookie_of(kDaniel);
  auto dated = with(information, {{"projectStartDate", "2025-05-02"}, {"projectEndDate", "2025-05-01"}});
  EXPECT_EQ(send("POST", "/api/projects/" + tower + "/settings/info", daniel, dated)->status, 400);
  EXPECT_EQ(send("POST", "/api/projects/" + tower + "/settings/info", daniel, information)->status, 200);
}

TEST_F(ProjectsTest, AdministratorsAreShownToEveryoneOnTheProjectAndCandidatesOnlyToItsAdministrators) {
  const std::string tower_admins = std::string("/api/projects/admins?projectId=") + kTower;
  const struct {
    const char* email;
    bool gets_candidates;
  } viewers[] = {{kDaniel, true}, {kSarah, true}, {kLiam, false}, {kJake, false}};
  for (const auto& viewer : viewers) {
    auto answer = send("GET", tower_admins, cookie_of(viewer.email));
    ASSERT_EQ(answer->status, 200) << viewer.email << " " << answer->body;
    const auto listed = json::parse(answer->body);
    ASSERT_EQ(listed["admins"].size(), 1u) << viewer.email;
    EXPECT_EQ(listed["admins"][0]["email"], kDaniel);
    EXPECT_EQ(listed["members"].empty(), !viewer.gets_candidates) << viewer.email << " " << listed["members"];
  }
  // Liam is not on the Newtown project.
  EXPECT_EQ(send("GET", std::string("/api/projects/admins?projectId=") + kNewtown, cookie_of(kLiam))->status, 403);
}

TEST_F(ProjectsTest, ArchivedProjectIsReadOnly) {
  const auto sarah = cookie_of(kSarah);
  const std::string newtown = kNewtown;
  EXPECT_EQ(send("POST", "/api/projects/" + newtown + "/settings/info", sarah,
                 {{"name", "Renamed"}, {"projectValue", "10"}})
                ->status,
            403);
  EXPECT_EQ(send("POST", "/api/projects/" + newtown + "/archive", sarah, json::object())->status, 409);

  EXPECT_EQ(send("POST", std::string("/api/projects/") + kTower + "/archive", sarah, json::object())->status,
            200);
  EXPECT_EQ(send("POST", std::string("/api/projects/") + kTower + "/settings/info", sarah,
                 {{"name", "Renamed"}, {"projectValue", "10"}})
                ->status,
            403);
  auto layout = send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/layout", sarah);
  EXPECT_EQ(json::parse(layout->body)["project"]["isArchived"], true);
}

}  // namespace
}  // namespace mavoli::service
