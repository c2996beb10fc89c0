// Tool settings: the organisation's and each project's document and mail lists. Entries are inserted with the
// client's id and never replace one, every change needs can_manage_tools where the entry lives (and a project
// of the entry's organisation), and a project has a tool's settings once it can use an entry of each of the
// tool's required lists.

#include <gtest/gtest.h>

#include "core/tool_template_entries.hpp"
#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// Drives the tool settings routes as the demonstration's users and checks the outcome in the
// responses and in the database. The helpers build variations of a request body, pick an entry out
// of a returned list, and ask the core whether the tower has a tool's settings. Steps within a
// test build on rows that earlier steps inserted, switched or deleted, so their order matters. The
// organisation's and the project's mail routes are kept as separate prefixes because the same
// entry id can be found through one and not through the other.
class ToolSettingsTest : public testing::DemoServiceTest {
 protected:
  const std::string org_mail = std::string("/api/") + kHarbourside + "/mail-templates";
  const std::string project_mail = std::string("/api/") + kHarbourside + "/" + kTower + "/mail-templates";
  const std::string document_page = std::string("/api/project/") + kHarbourside + "/" + kTower + "/tools/document-templates";

  // Asks has_tool_settings with a database handle instead of reading a page, so a check placed
  // between two requests depends on no user's permissions.
  bool tower_has(const std::string& tool) {
    auto db = database();
    return has_tool_settings(db, kTower, tool);
  }
  // Takes the base by value, so the shared request constants stay unchanged. Top-level keys are
  // replaced or added and the rest are kept: project_entry with an organisationId still has its
  // id, name and projectId.
  static json with(json base, const json& changes) {
    base.update(changes);
    return base;
  }
  // The result points into the list passed in, so that list must outlive it. An unknown id gives
  // nullptr, which a caller must rule out before dereferencing.
  static const json* by_id(const json& list, const std::string& id) {
    for (const auto& entry : list) {
      if (entry["id"] == id) return &entry;
    }
    return nullptr;
  }
};

TEST_F(ToolSettingsTest, DemonstrationProjectsOpenWithDocumentAndMailListsSwitchedOn) {
  for (const auto* project : {kTower, kNewtown}) {
    auto db = database();
    EXPECT_TRUE(has_tool_settings(db, project, "documents")) << project;
    EXPECT_TRUE(has_tool_settings(db, project, "mail")) << project;
  }
  const auto page = send("GET", document_page, kDaniel);
  ASSERT_EQ(page.status, 200) << page.body.dump();
  EXPECT_EQ(page.body["success"], true);
  EXPECT_TRUE(page.body["hasDocumentSettings"].get<bool>());
  // Without this stop an empty list would let the loop below pass without checking a single entry.
  ASSERT_FALSE(page.body["orgDocumentTypes"].empty());
  for (const auto& entry : page.body["orgDocumentTypes"]) EXPECT_TRUE(entry["isActive"].get<bool>());
  // The project has no types of its own, so on the types side its settings rest on the
  // organisation's entries being switched on.
  EXPECT_TRUE(page.body["documentTypes"].empty());
}

TEST_F(ToolSettingsTest, EntriesAreInsertedOnceByWhoeverManagesToolsWhereTheyLive) {
  const auto add = [&](const std::string& who, const json& body) {
    return send("POST", "/api/documents/templates/types", who, body).status;
  };
  // The spaces around the name are deliberate: the entry is stored as "Shop Drawing", which the
  // response and the table are both checked for below.
  const json org_entry = {{"id", "org-type-1"}, {"name", " Shop Drawing "}, {"description", nullptr},
                          {"organisationId", kHarbourside}};
  // No organisationId here, and the insert still succeeds further down: a projectId is enough to
  // say where the entry lives.
  const json project_entry = {{"id", "tower-type-1"}, {"name", "Survey"}, {"projectId", kTower}};
  // Compared again after the refusals, so a request that answers with an error but still writes a
  // row outside the sessions is caught.
  const auto before = dump_without_sessions();
  // The 403 rows vary the user or the owner. The 400 rows use Sarah, whose complete org_entry is
  // accepted right afterwards, so only the body can be the reason for refusing them.
  const struct {
    const char* who;
    json body;
    int status;
  } refused[] = {
      {kDaniel, org_entry, 403},  // staff of the organisation without can_manage_tools there
      {kJake, org_entry, 403},    // not a member
      {kJake, project_entry, 403},  // on the project without the key
      {kDaniel, with(project_entry, {{"organisationId", kSouthernCross}}), 403},  // not that organisation's
      {kDaniel, with(project_entry, {{"projectId", kNewtown}}), 403},             // archived
      {kSarah, with(org_entry, {{"name", "  "}}), 400},
      {kSarah, {{"name", "No id"}, {"organisationId", kHarbourside}}, 400},
      {kSarah, {{"id", "x"}, {"name", "Owner-less"}}, 400},
  };
  for (const auto& c : refused) EXPECT_EQ(add(c.who, c.body), c.status) << c.who << " " << c.body.dump();
  EXPECT_EQ(dump_without_sessions(), before);

  const auto created = send("POST", "/api/documents/templates/types", kSarah, org_entry);
  ASSERT_EQ(created.status, 201) << created.body.dump();
  EXPECT_EQ(created.body["documentType"]["name"], "Shop Drawing");
  EXPECT_EQ(created.body["documentType"]["organisationId"], kHarbourside);
  EXPECT_EQ(add(kDaniel, project_entry), 201);
  // The same id again, at either level or in another list, is refused and changes nothing.
  EXPECT_EQ(add(kSarah, with(org_entry, {{"name", "Replaced"}})), 409);
  EXPECT_EQ(send("POST", "/api/documents/templates/statuses", kDaniel,
                 {{"id", "tower-type-1"}, {"name", "Clash"}, {"projectId", kTower}})
                .status,
            409);
  // Read from the table because the 409 alone would not show whether the name had become
  // "Replaced".
  EXPECT_EQ(single_text("SELECT name FROM tool_template_entries WHERE id = 'org-type-1'"), "Shop Drawing");

  // Editing and deleting follow the entry: the project's administrator may not touch the organisation's.
  EXPECT_EQ(send("PUT", "/api/documents/templates/types/org-type-1", kDaniel, {{"name", "Mine now"}}).status, 403);
  // Sarah may edit this entry, so the 404 comes from the list named in the path: an id is only
  // found within its own list.
  EXPECT_EQ(send("PUT", "/api/documents/templates/statuses/org-type-1", kSarah, {{"name", "Wrong list"}}).status, 404);
  const auto edited = send("PUT", "/api/documents/templates/types/tower-type-1", kDaniel,
                           {{"name", "Site Survey"}, {"description", "Surveyor's reports"}});
  ASSERT_EQ(edited.status, 200);
  EXPECT_EQ(edited.body["documentType"]["description"], "Surveyor's reports");
  // Jake's attempt has to come while the entry still exists; after Daniel's delete the same path
  // answers 404, as the last of the three calls shows.
  EXPECT_EQ(send("DELETE", "/api/documents/templates/types/tower-type-1", kJake).status, 403);
  EXPECT_EQ(send("DELETE", "/api/documents/templates/types/tower-type-1", kDaniel).status, 200);
  EXPECT_EQ(send("DELETE", "/api/documents/templates/types/tower-type-1", kDaniel).status, 404);

  const auto status = send("POST", "/api/documents/templates/statuses", kSarah,
                           {{"id", "org-status-1"}, {"name", "Issued"}, {"documentStatusStyle", "success"},
                            {"organisationId", kHarbourside}});
  EXPECT_EQ(status.body["documentStatus"]["documentStatusStyle"], "success");
  // The id is new and the other fields are filled as in the accepted status above, which leaves
  // the unknown style as the reason for the 400.
  EXPECT_EQ(send("POST", "/api/documents/templates/statuses", kSarah,
                 {{"id", "org-status-2"}, {"name", "Odd"}, {"documentStatusStyle", "purple"},
                  {"organisationId", kHarbourside}})
                .status,
            400);
}

TEST_F(ToolSettingsTest, ProjectsSwitchOrganisationEntriesAndHaveSettingsOnceTheyCanUseTypesAndStatuses) {
  // The demonstration starts with both tools switched on. Clearing the activations of every
  // project, while keeping the entries themselves, gives the steps below a start from nothing.
  database().exec("DELETE FROM project_template_activations");
  EXPECT_FALSE(tower_has("documents"));

  // Per entry: only the project's organisation's entries of that list.
  const auto org_types = send("GET", std::string("/api/organisation/") + kHarbourside + "/tools", kSarah);
  ASSERT_EQ(org_types.status, 200);
  const std::string type_id = org_types.body["documentTypes"][0]["id"];
  const std::string status_id = org_types.body["documentStatuses"][0]["id"];
  const auto switch_type = [&](const std::string& who, const std::string& id, bool on) {
    return send("POST", "/api/documents/document-types/activate", who,
                {{"documentTypeId", id}, {"projectId", kTower}, {"isActive", on}})
        .status;
  };
  EXPECT_EQ(switch_type(kJake, type_id, true), 403);
  EXPECT_EQ(switch_type(kDaniel, status_id, true), 404);  // an entry of another list
  EXPECT_EQ(switch_type(kDaniel, type_id, true), 200);
  EXPECT_FALSE(tower_has("documents")) << "a type alone is not enough";
  const auto page = send("GET", document_page, kDaniel);
  EXPECT_TRUE((*by_id(page.body["orgDocumentTypes"], type_id))["isActive"].get<bool>());
  // Switching one type leaves its neighbour off. This needs at least two document types in the
  // organisation's list.
  EXPECT_FALSE((*by_id(page.body["orgDocumentTypes"], org_types.body["documentTypes"][1]["id"]))["isActive"].get<bool>());

  // Project defaults go into an empty list only.
  const std::string defaults = std::string("/api/projects/") + kTower + "/documents/templates/document-statuses/defaults";
  const auto created = send("POST", defaults, kDaniel, {{"organisationId", kHarbourside}});
  ASSERT_EQ(created.status, 201) << created.body.dump();
  EXPECT_FALSE(created.body["documentStatuses"].empty());
  // The defaults are created as the project's own entries, not as activations of the
  // organisation's statuses.
  EXPECT_EQ(created.body["documentStatuses"][0]["projectId"], kTower);
  // One switched-on organisation type and the project's own statuses together cover both required
  // lists, although they live at different levels.
  EXPECT_TRUE(tower_has("documents"));
  EXPECT_EQ(send("POST", defaults, kDaniel, {{"organisationId", kHarbourside}}).status, 409);
  // The status list is already filled at this point, which would give 409, so the foreign
  // organisation is evidently rejected before the list is looked at.
  EXPECT_EQ(send("POST", defaults, kDaniel, {{"organisationId", kSouthernCross}}).status, 404);

  // The whole tool at once switches that tool's lists only.
  EXPECT_FALSE(tower_has("mail"));
  EXPECT_EQ(send("POST", std::string("/api/projects/") + kTower + "/activate-templates/mail", kDaniel,
                 {{"organisationId", kHarbourside}})
                .status,
            200);
  EXPECT_TRUE(tower_has("mail"));
  // The one row is the type switched on earlier. The project's own default statuses have no
  // activation row, and switching on mail added none to the document lists.
  EXPECT_EQ(single_text("SELECT count(*) FROM project_template_activations a JOIN tool_template_entries e ON "
                        "e.id = a.entry_id WHERE a.project_id = ?1 AND e.list LIKE 'document%'",
                        kTower),
            "1");
  EXPECT_EQ(send("POST", std::string("/api/projects/") + kTower + "/activate-templates/teleporters", kDaniel,
                 {{"organisationId", kHarbourside}})
                .status,
            404);
}

TEST_F(ToolSettingsTest, MailTypesCarryPrefixesCustomFieldsReplyTypesAndTextTemplates) {
  // Returns the whole response, as some callers need only the status and others print the body.
  // The id goes into the name too, so the two types differ in both.
  const auto type = [&](const std::string& id, const std::string& prefix) {
    return send("POST", org_mail + "/types", kSarah,
                {{"id", id}, {"name", "Variation " + id}, {"mailTypePrefix", prefix}, {"organisationId", kHarbourside}});
  };
  EXPECT_EQ(type("mt-long", "TOOLONGPX").status, 400);
  ASSERT_EQ(type("mt-1", "VAR").status, 201);
  ASSERT_EQ(type("mt-2", "VQ").status, 201);
  EXPECT_EQ(type("mt-1", "VAR").status, 409);
  EXPECT_EQ(send("POST", org_mail + "/types", kDaniel, {{"id", "mt-3"}, {"name", "x"}}).status, 403);
  // Only the prefix is sent; an edit need not repeat the name or the owner.
  const auto edited = send("PUT", org_mail + "/types/mt-1", kSarah, {{"mailTypePrefix", "VARN"}});
  EXPECT_EQ(edited.body["mailType"]["mailTypePrefix"], "VARN");
  EXPECT_EQ(edited.body["message"], "Mail type updated successfully for all future mail items");
  // A project route reaches only the project's own entries.
  EXPECT_EQ(send("PUT", project_mail + "/types/mt-1", kDaniel, {{"name", "Hijack"}}).status, 404);

  // This path names neither organisation nor project, so access has to follow the mail type: Sarah
  // may change its fields, Daniel may not, and Liam can read them.
  const std::string fields = "/api/mail/mail-types/mt-1/custom-fields";
  EXPECT_EQ(send("POST", fields, kSarah, {{"name", "  "}, {"fieldType", "text"}}).status, 400);
  EXPECT_EQ(send("POST", fields, kSarah, {{"name", "Cost"}, {"fieldType", "colour"}}).status, 400);
  EXPECT_EQ(send("POST", fields, kDaniel, {{"name", "Cost"}, {"fieldType", "currency"}}).status, 403);
  // Input is normalised before it is stored: " Cost " becomes "Cost" and "Currency" becomes
  // "currency". Case is forgiven, but an unknown kind such as "colour" is not.
  const auto field = send("POST", fields, kSarah, {{"name", " Cost "}, {"fieldType", "Currency"}, {"required", true}});
  ASSERT_EQ(field.status, 201) << field.body.dump();
  EXPECT_EQ(field.body["customField"]["name"], "Cost");
  EXPECT_EQ(field.body["customField"]["fieldType"], "currency");
  const std::string field_id = field.body["customField"]["id"];
  EXPECT_EQ(send("PUT", fields + "/" + field_id, kSarah, {{"required", false}}).body["customField"]["required"], false);
  EXPECT_EQ(send("GET", fields, kLiam).body["customFields"].size(), 1u);  // people of the organisation read them

  // One unknown id refuses the whole list, even though mt-2 beside it is valid.
  EXPECT_EQ(send("POST", org_mail + "/reply-types/mt-1", kSarah, {{"allowedMailTypeIds", {"mt-2", "elsewhere"}}}).status,
            400);
  const auto replies = send("POST", org_mail + "/reply-types/mt-1", kSarah, {{"allowedMailTypeIds", {"mt-2"}}});
  ASSERT_EQ(replies.status, 200) << replies.body.dump();
  EXPECT_EQ(replies.body["allowedTypes"][0]["id"], "mt-2");
  EXPECT_EQ(send("GET", org_mail + "/reply-types/mt-1", kSarah).body["allowedTypes"].size(), 1u);
  const auto field_counts = send("GET", org_mail + "/custom-fields-counts", kSarah).body["counts"];
  EXPECT_EQ(field_counts["mt-1"], 1);
  // A type without fields must still be listed with 0: field_counts is const, and reading a
  // missing key from a const json object is not allowed.
  EXPECT_EQ(field_counts["mt-2"], 0);
  EXPECT_EQ(send("GET", org_mail + "/reply-types-counts", kSarah).body["counts"]["mt-1"], 1);
  EXPECT_EQ(send("DELETE", fields + "/" + field_id, kSarah).status, 200);
  EXPECT_EQ(send("GET", org_mail + "/custom-fields-counts", kSarah).body["counts"]["mt-1"], 0);

  const auto text = send("POST", org_mail + "/text-templates", kSarah,
                         {{"name", "Acknowledge"}, {"content", "Received, thank you."}, {"mailTypeIds", {"mt-1"}}});
  ASSERT_EQ(text.status, 201) << text.body.dump();
  const std::string text_id = text.body["textTemplate"]["id"];
  EXPECT_EQ(text.body["textTemplate"]["mailTypeIds"], json({"mt-1"}));
  EXPECT_EQ(send("POST", org_mail + "/text-templates", kSarah, {{"name", "Empty"}, {"content", " "}}).status, 400);
  // An explicit null lifts the restriction to certain mail types and comes back as null, not as an
  // empty list.
  EXPECT_EQ(send("PUT", org_mail + "/text-templates/" + text_id, kSarah, {{"mailTypeIds", nullptr}})
                .body["textTemplate"]["mailTypeIds"],
            nullptr);
  const auto tools = send("GET", std::string("/api/organisation/") + kHarbourside + "/tools", kSarah).body;
  // Only "Acknowledge" is there, so the refused template with blank content left nothing behind.
  EXPECT_EQ(tools["mailTextTemplates"].size(), 1u);
  EXPECT_NE(by_id(tools["mailTypes"], "mt-1"), nullptr);
  EXPECT_TRUE(tools["costCodes"].empty());

  // Deleting a type takes its fields and reply restrictions with it.
  EXPECT_EQ(send("DELETE", org_mail + "/types/mt-2", kSarah).status, 200);
  EXPECT_TRUE(send("GET", org_mail + "/reply-types/mt-1", kSarah).body["allowedTypes"].empty());
}

}  // namespace
}  // namespace mavoli::service
