// The directory over HTTPS: the organisation's and the project's people with their organisation, template
// and induction, the project's member organisations, and removal with its keys and its last-administrator
// rule.

#include <gtest/gtest.h>

#include <set>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// Reads the people of an organisation and of a project over HTTP, then removes some of them by the
// ids those lists return. A person has one id for the organisation membership and another for each
// project membership, and a removal path must carry the kind that fits it. Refused removals are
// checked against a dump of the database before the permitted ones change it. The last test
// uploads a picture and follows its storage key from the upload answer through the people list to
// the route that serves it.
class DirectoryTest : public testing::DemoServiceTest {
 protected:
  const std::string organisation_path = std::string("/api/organisation/") + kHarbourside + "/directory";
  const std::string people_path =
      std::string("/api/project/") + kHarbourside + "/" + kTower + "/directory/people";

  // Returns a copy of the row, or a null json when the user is not listed. Tests for removal rely
  // on that null; elsewhere, reading an id from it with get<std::string>() throws and fails the
  // test before a wrong path is built.
  json person(const json& directory, const std::string& user_id) {
    for (const auto& row : directory) {
      if (row["userId"] == user_id) return row;
    }
    return nullptr;
  }
};

TEST_F(DirectoryTest, ListsPeopleWithTheirOrganisationTemplateAndInduction) {
  const auto organisation = send("GET", organisation_path, kDaniel);
  ASSERT_EQ(organisation.status, 200) << organisation.body.dump();
  const auto& staff = organisation.body["directory"];
  EXPECT_GE(staff.size(), 20u);
  const auto sarah = person(staff, kSarahId);
  ASSERT_TRUE(sarah.is_object());
  EXPECT_EQ(sarah["permissionTemplateName"], "Owner");
  EXPECT_EQ(sarah["organisationName"], "Harbourside Constructions Pty Ltd");
  EXPECT_EQ(sarah["discipline"], "Builder");
  // In an organisation's list both fields hold the organisation membership; in the project's list
  // below they differ.
  EXPECT_EQ(sarah["id"], sarah["organisationUserId"]);
  EXPECT_FALSE(organisation.body["canRemovePeople"]);  // General Staff
  EXPECT_TRUE(send("GET", organisation_path, kSarah).body["canRemovePeople"]);

  // Southern Cross keeps no template for its staff.
  const auto electrical =
      send("GET", std::string("/api/organisation/") + kSouthernCross + "/directory", kJake).body["directory"];
  ASSERT_GE(electrical.size(), 20u);
  EXPECT_EQ(person(electrical, kJakeId)["permissionTemplateName"], "Owner");
  std::size_t without_template = 0;
  // Adds one for each row whose comparison is true. Jake is the only one with a template, so a
  // list of 20 people must count 19; the size check above also keeps the subtraction from
  // wrapping.
  for (const auto& row : electrical) without_template += row["permissionTemplateName"] == "No template";
  EXPECT_EQ(without_template, electrical.size() - 1);

  const auto project = send("GET", people_path, kLiam);
  ASSERT_EQ(project.status, 200) << project.body.dump();
  const auto& members = project.body["directory"];
  const auto jake = person(members, kJakeId);
  ASSERT_TRUE(jake.is_object());
  EXPECT_EQ(jake["organisationName"], "Southern Cross Electrical Services Pty Ltd");
  EXPECT_EQ(jake["discipline"], "Electrical");
  EXPECT_EQ(jake["permissionTemplateName"], "Subcontractor");
  EXPECT_TRUE(jake["organisationUserId"].is_string());
  EXPECT_NE(jake["id"], jake["organisationUserId"]);  // the project membership, which removal names
  // Rows without an induction status are skipped, so the test asks only that both states occur
  // somewhere on the project.
  std::set<std::string> inductions;
  for (const auto& row : members) {
    if (row["inductionStatus"].is_string()) inductions.insert(row["inductionStatus"].get<std::string>());
  }
  EXPECT_TRUE(inductions.contains("inducted"));
  EXPECT_TRUE(inductions.contains("awaiting_induction"));

  const auto organisations = send(
      "GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/directory/organisations", kJake);
  ASSERT_EQ(organisations.status, 200) << organisations.body.dump();
  const auto& list = organisations.body["organisations"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["organisationId"], kHarbourside);
  // Each count must match its own member list, and the sum must match the people list. Someone
  // listed under two organisations, or under none, would shift the total.
  std::size_t counted = 0;
  for (const auto& entry : list) {
    EXPECT_EQ(entry["memberCount"], entry["members"].size());
    counted += entry["memberCount"].get<std::size_t>();
  }
  EXPECT_EQ(counted, members.size());

  // In the 404 row Daniel may read the tower, but the path pairs it with Kestrel instead of
  // Harbourside, so the project is not found there.
  const struct {
    const char* who;
    std::string path;
    int status;
  } refusals[] = {
      {kJake, organisation_path, 403},  // sees Harbourside only through the project
      {kPriya, std::string("/api/organisation/") + kSouthernCross + "/directory", 403},
      {kJake, std::string("/api/project/") + kHarbourside + "/" + kNewtown + "/directory/people", 403},
      {kDaniel, std::string("/api/project/") + kKestrel + "/" + kTower + "/directory/people", 404},
      {"", people_path, 401},
  };
  for (const auto& refusal : refusals) {
    EXPECT_EQ(send("GET", refusal.path, refusal.who).status, refusal.status) << refusal.who << refusal.path;
  }
}

TEST_F(DirectoryTest, RemovalNeedsItsKeyAndNeverTakesTheLastAdministrator) {
  const auto staff = send("GET", organisation_path, kSarah).body["directory"];
  const auto members = send("GET", people_path, kDaniel).body["directory"];
  const auto sarah_row = person(staff, kSarahId)["id"].get<std::string>();
  const auto liam_row = person(staff, kLiamId)["id"].get<std::string>();
  const auto daniel_on_tower = person(members, kDanielId)["id"].get<std::string>();
  const auto jake_on_tower = person(members, kJakeId)["id"].get<std::string>();
  // Taken from the project's list, where organisationUserId gives Jake's membership in Southern
  // Cross, an id that Harbourside's own list does not supply.
  const auto jake_in_southern_cross = person(members, kJakeId)["organisationUserId"].get<std::string>();
  const auto daniel_on_newtown = single_text(
      "SELECT id FROM project_members WHERE user_id = ?1 AND project_id = '" + std::string(kNewtown) + "'",
      kDanielId);
  const auto from_organisation = [](const std::string& organisation, const std::string& id) {
    return "/api/directory/organisations/" + organisation + "/users/" + id;
  };
  const auto from_project = [](const std::string& project, const std::string& id) {
    return "/api/directory/" + project + "/users/" + id;
  };

  // The rows separate two checks. A caller without the removal key gets 403 even for a row that
  // exists, while a caller who holds it gets 404 when the row belongs to another organisation or
  // project.
  const struct {
    const char* who;
    std::string path;
    int status;
  } refusals[] = {
      {kDaniel, from_organisation(kHarbourside, liam_row), 403},  // General Staff holds no removal key
      {kSarah, from_organisation(kHarbourside, sarah_row), 409},  // the only administrator
      {kSarah, from_organisation(kHarbourside, jake_in_southern_cross), 404},  // another organisation's member
      {kJake, from_organisation(kSouthernCross, liam_row), 404},
      {kLiam, from_project(kTower, jake_on_tower), 403},     // Site Supervisor holds no removal key
      {kJake, from_project(kTower, daniel_on_tower), 403},
      {kDaniel, from_project(kTower, daniel_on_tower), 409},  // the project's only administrator
      {kDaniel, from_project(kNewtown, daniel_on_newtown), 403},  // archived
      {kDaniel, from_project(kTower, daniel_on_newtown), 404},   // a membership of another project
      {"", from_project(kTower, jake_on_tower), 401},
  };
  const auto before = dump_without_sessions();
  for (const auto& refusal : refusals) {
    EXPECT_EQ(send("DELETE", refusal.path, refusal.who).status, refusal.status) << refusal.who << refusal.path;
  }
  EXPECT_EQ(dump_without_sessions(), before);

  // The permitted removals come after the comparison because they change rows. This is the request
  // that Liam was refused above, now sent by Daniel.
  EXPECT_EQ(send("DELETE", from_project(kTower, jake_on_tower), kDaniel).status, 200);
  EXPECT_TRUE(person(send("GET", people_path, kDaniel).body["directory"], kJakeId).is_null());
  // Jake's cookie comes from the earlier sign-in and still identifies him, so the answer is 403
  // and not 401: access follows the membership at the time of the request.
  EXPECT_EQ(send("GET", people_path, kJake).status, 403);  // no longer on the project
  EXPECT_EQ(send("DELETE", from_organisation(kHarbourside, liam_row), kSarah).status, 200);
  EXPECT_TRUE(person(send("GET", organisation_path, kSarah).body["directory"], kLiamId).is_null());
}

TEST_F(DirectoryTest, APersonsCurrentPictureIsServedByItsKey) {
  // The eight bytes are the PNG signature; the rest is plain text, not image data, and the upload
  // is still accepted.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "avatar pixels";
  const httplib::MultipartFormDataItems form{{"file", png, "avatar.png", "image/png"}};
  auto uploaded = running_->client()->Post("/api/settings/account/profile/avatar",
                                           httplib::Headers{{"Cookie", cookie_of(kLiam)}}, form);
  ASSERT_TRUE(uploaded);
  ASSERT_EQ(uploaded->status, 200) << uploaded->body;
  const std::string url = json::parse(uploaded->body)["avatarUrl"];
  // Cuts off the leading /storage/, nine characters, and keeps the rest as the key. The people
  // list must show the same key.
  const auto key = url.substr(std::string("/storage/").size());
  const auto row = person(send("GET", people_path, kJake).body["directory"], kLiamId);
  EXPECT_EQ(row["avatarStorageKey"], key);

  // Uses the client directly because send parses the body as JSON and would lose the image bytes.
  const auto read = [&](const std::string& path, const std::string& who) {
    return running_->client()->Get(path, who.empty() ? httplib::Headers{}
                                                     : httplib::Headers{{"Cookie", cookie_of(who)}});
  };
  const auto shown = read("/api/settings/account/profile/avatar/" + key, kPriya);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->status, 200);
  EXPECT_EQ(shown->body, png);
  // The first row uses the valid key without a session, so only the missing sign-in can refuse it.
  // The others are signed in: one names a file that was not uploaded, and one tries to climb out
  // of the storage folder.
  const struct {
    std::string key;
    const char* who;
    int status;
  } refusals[] = {
      {key, "", 401},
      {"users/" + std::string(kLiamId) + "/not-an-avatar.png", kPriya, 404},
      {"../mavoli.db", kPriya, 404},
  };
  for (const auto& refusal : refusals) {
    const auto answer = read("/api/settings/account/profile/avatar/" + refusal.key, refusal.who);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, refusal.status) << refusal.key;
  }
}

}  // namespace
}  // namespace mavoli::service
