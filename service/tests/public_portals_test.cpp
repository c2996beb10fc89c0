// The public portals over HTTPS: what a signed-out visitor sees of an organisation and a project (only what the
// settings make public), who may read and change the settings, public documents, and the contact form with
// its delivery through the outbox and its rate limit.

#include <gtest/gtest.h>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// The tests rely on unchanged demo data at their start: the last one expects the contact form to
// be unconfigured although the first saves a contact address for the same tower. Settings are
// written through the two signed-in paths and read back through the two public ones, so a saved
// change is judged by what a visitor then receives.
class PublicPortalsTest : public testing::DemoServiceTest {
 protected:
  const std::string org_settings = std::string("/api/organisation/") + kHarbourside + "/tools/public-site/settings";
  const std::string tower_settings =
      std::string("/api/organisation/") + kHarbourside + "/projects/" + kTower + "/tools/public-site/settings";
  const std::string org_portal = std::string("/api/public/organisation-portal/") + kHarbourside;
  const std::string tower_portal = std::string("/api/public/project-portal/") + kHarbourside + "/" + kTower;

  std::string tower_document() {
    return single_text("SELECT document_id FROM document_register WHERE project_id = ?1 AND registered = 1 "
                       "AND obsolete = 0 ORDER BY document_id LIMIT 1",
                       kTower);
  }
  // Counts by exact recipient and returns the number as text, which is why the caller compares it
  // with "5". The column name is quoted because `to` is an SQL keyword.
  std::string outbox_count(const std::string& to) {
    return single_text("SELECT count(*) FROM outbox WHERE \"to\" = ?1", to);
  }
  json enquiry(const std::string& name = "Visitor") {
    return {{"name", name}, {"email", "visitor@example.com"}, {"phone", "+61 400 000 000"}, {"message", "Site access?"}};
  }
};

TEST_F(PublicPortalsTest, VisitorsSeeOnlyWhatTheSettingsMakePublic) {
  const auto document = tower_document();
  ASSERT_FALSE(document.empty());

  // An empty account name sends the request signed out. Nothing has been published yet, so the
  // document list must be empty even though the tower has the registered document found above.
  auto portal = send("GET", tower_portal, "");
  ASSERT_EQ(portal.status, 200) << portal.body.dump();
  EXPECT_EQ(portal.body["project"]["id"], kTower);
  EXPECT_TRUE(portal.body["documents"].empty());
  EXPECT_EQ(portal.body["contactFormEnabled"], false);
  EXPECT_FALSE((portal.body.dump().find("@") != std::string::npos));  // no address of anyone is given away

  // One save fills in the contact details, publishes a single document by id and picks two PPE
  // ids. The contact address is what turns the form on: the last test saves nothing else and can
  // then post to it.
  auto saved = send("POST", tower_settings, kDaniel,
                    {{"contactEmail", "Site.Office@Harbourside.example"},
                     {"contactPhone", "+61 2 9000 0000"},
                     {"publicDocumentIds", json::array({document})},
                     {"minimumPpeIds", json::array({"hard-hat", "hi-vis"})}});
  ASSERT_EQ(saved.status, 200) << saved.body.dump();
  EXPECT_EQ(saved.body["message"], "Public site settings saved");

  portal = send("GET", tower_portal, "");
  ASSERT_EQ(portal.body["documents"].size(), 1u);
  EXPECT_EQ(portal.body["documents"][0]["id"], document);
  EXPECT_EQ(portal.body["contactPhone"], "+61 2 9000 0000");
  EXPECT_EQ(portal.body["contactFormEnabled"], true);
  EXPECT_EQ(portal.body["minimumPpeIds"], json::array({"hard-hat", "hi-vis"}));
  EXPECT_FALSE((portal.body.dump().find("site.office") != std::string::npos));

  auto file = running_->client()->Get(tower_portal + "/documents/" + document);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_FALSE(file->body.empty());
  const auto other = single_text("SELECT document_id FROM document_register WHERE project_id = ?1 AND document_id <> ?2 LIMIT 1",
                                 kTower);
  if (!other.empty()) {
    EXPECT_EQ(send("GET", tower_portal + "/documents/" + other, "").status, 404);
  }

  auto listed = send("GET", org_portal, "");
  ASSERT_EQ(listed.status, 200);
  bool tower_listed = false, archived_listed = false;
  for (const auto& project : listed.body["projects"]) {
    tower_listed |= project["id"] == kTower;
    archived_listed |= project["id"] == kNewtown;
  }
  EXPECT_TRUE(tower_listed);
  EXPECT_FALSE(archived_listed);
  // Leaving the archived project out of the list is not enough: its own address must answer 404
  // too.
  EXPECT_EQ(send("GET", std::string("/api/public/project-portal/") + kHarbourside + "/" + kNewtown, "").status, 404);
}

TEST_F(PublicPortalsTest, ADisabledOrganisationPortalAndUnknownIdsAreNotFound) {
  // The organisation's switch governs more than its own page: with it off, the project portal, its
  // logo and the project's weather are not found either, although this test never touches the
  // tower's own settings.
  auto saved = send("POST", org_settings, kSarah, {{"isPublicPortalEnabled", false}});
  ASSERT_EQ(saved.status, 200) << saved.body.dump();
  for (const auto& path : {org_portal, tower_portal, tower_portal + "/image/logo",
                           std::string("/api/public/weather/") + kTower}) {
    EXPECT_EQ(send("GET", path, "").status, 404) << path;
  }
  // Switched on again, the organisation answers 200, which ties the earlier 404 to the switch and
  // keeps the switch from explaining the ones below.
  ASSERT_EQ(send("POST", org_settings, kSarah, {{"isPublicPortalEnabled", true}}).status, 200);
  EXPECT_EQ(send("GET", org_portal, "").status, 200);
  // A project is reached only under its own organisation.
  EXPECT_EQ(send("GET", std::string("/api/public/project-portal/") + kSouthernCross + "/" + kTower, "").status, 404);
  EXPECT_EQ(send("GET", "/api/public/organisation-portal/00000000-0000-4000-8000-000000000000", "").status, 404);
}

TEST_F(PublicPortalsTest, SettingsAreForThoseWhoManageToolsAndRefuseWhatThePortalCannotOffer) {
  const json change = {{"contactPhone", "000"}};
  // No session gives 401, and a signed-in user without the right gets 403. Daniel may change the
  // tower's settings but still gets 403 for the organisation's.
  EXPECT_EQ(send("GET", tower_settings, "").status, 401);
  EXPECT_EQ(send("POST", tower_settings, kJake, change).status, 403);  // on the project without the tools key
  EXPECT_EQ(send("POST", org_settings, kDaniel, change).status, 403);
  const std::string wrong_org =
      std::string("/api/organisation/") + kSouthernCross + "/projects/" + kTower + "/tools/public-site/settings";
  // Daniel's right to the tower must not carry over to a path naming another organisation; the
  // kind of refusal is left open.
  EXPECT_NE(send("POST", wrong_org, kDaniel, change).status, 200);

  // Each body is paired with a fragment its error must contain. An empty fragment is found in any
  // text, so the case with a plain string in place of the id list checks the status alone. The
  // phone number has 41 digits, one over the limit of 40.
  const struct {
    json body;
    std::string error;
  } refused[] = {
      {{{"contactEmail", "not an address"}}, "valid email"},
      {{{"publicDocumentIds", json::array({"00000000-0000-4000-8000-000000000000"})}}, "not one of"},
      {{{"publicDocumentIds", "x"}}, ""},
      {{{"minimumPpeIds", json::array({"Hard Hat; DROP"})}}, "list of ids"},
      {{{"contactPhone", std::string(41, '1')}}, "at most 40"},
  };
  const auto before = send("GET", tower_settings, kDaniel);
  ASSERT_EQ(before.status, 200);
  for (const auto& attempt : refused) {
    const auto answer = send("POST", tower_settings, kDaniel, attempt.body);
    EXPECT_EQ(answer.status, 400) << attempt.body.dump();
    EXPECT_TRUE((answer.body.dump().find(attempt.error) != std::string::npos)) << answer.body.dump();
  }
  // Equal to the copy taken before the loop, so none of the refused saves stored anything.
  EXPECT_EQ(send("GET", tower_settings, kDaniel).body, before.body);
  EXPECT_FALSE(before.body["projectDocuments"].empty());
}

TEST_F(PublicPortalsTest, TheContactFormMailsTheProjectAndIsRateLimited) {
  EXPECT_EQ(send("POST", tower_portal + "/contact", "", enquiry()).status, 400);  // not configured yet
  ASSERT_EQ(send("POST", tower_settings, kDaniel, {{"contactEmail", "office@harbourside.example"}}).status, 200);

  auto bad = enquiry();
  bad["email"] = "nobody";
  EXPECT_EQ(send("POST", tower_portal + "/contact", "", bad).status, 400);
  auto injected = enquiry("Eve\r\nBcc: all@example.com");
  ASSERT_EQ(send("POST", tower_portal + "/contact", "", injected).status, 200);
  // Only the enquiry with the line break has reached this address so far, so the query needs no
  // ordering. A break kept in the subject would start a new mail header, such as the Bcc in the
  // name.
  const auto subject = single_text("SELECT subject FROM outbox WHERE \"to\" = ?1", "office@harbourside.example");
  EXPECT_EQ(subject.find('\n'), std::string::npos);
  EXPECT_EQ(subject.find('\r'), std::string::npos);

  // The enquiry above was accepted, so the count starts at 1. Of the six further posts four
  // succeed and two get 429, giving 5 and 2; the two earlier 400 answers took nothing from the
  // allowance of five.
  int sent = 1;
  int limited = 0;
  for (int attempt = 0; attempt < 6; ++attempt) {
    const auto answer = send("POST", tower_portal + "/contact", "", enquiry());
    if (answer.status == 200) ++sent;
    if (answer.status == 429) ++limited;
  }
  EXPECT_EQ(sent, 5);
  EXPECT_EQ(limited, 2);
  EXPECT_EQ(outbox_count("office@harbourside.example"), "5");
}

}  // namespace
}  // namespace mavoli::service
