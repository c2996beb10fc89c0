// Permission templates and assignments over HTTPS: who may change them, what stays fixed (the owner template,
// the last person able to manage permissions), and that changes reach the permission maps.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// Drives the permission endpoints as the demo people and checks both the answers and what is left
// in the database. Refusals are run from tables between two database dumps, so a refused request
// that still wrote something shows up as a difference. Accepted changes are followed from the
// template through its assignment to the permission map in a person's project layout. Helpers look
// up seeded template ids, build request bodies and read that map. People are signed in before a
// dump is taken, and setup requests use ASSERT because later steps need their results.
class PermissionOperationsTest : public testing::DemoServiceTest {
 protected:
  // Throws when no row matches, so a renamed seed template stops the test here instead of sending
  // an empty id to the service. The query has no ordering and the first row is taken, so the name
  // has to be unique within the organisation.
  std::string template_id(const char* organisation_id, const char* name) {
    auto db = database();
    auto row = db.prepare("SELECT id FROM permission_templates WHERE organisation_id = ?1 AND name = ?2");
    row.bind_all(organisation_id, name);
    if (!row.step()) throw std::runtime_error(std::string("no template ") + name);
    return row.text(0);
  }
  // Builds the part of a template body that create and edit share. Listed ids are sent with value
  // true and unlisted ones are left out of the body; the edit test relies on a left-out permission
  // being dropped by a PUT. Creation also needs organisationId, and projectId for a project
  // template, which callers add.
  static json content(const std::string& name, std::initializer_list<const char*> permission_ids) {
    json permissions = json::array();
    for (const auto* id : permission_ids) permissions.push_back({{"id", id}, {"value", true}});
    return {{"name", name}, {"description", ""}, {"icon", "Users"}, {"permissions", permissions}};
  }
  // Reads the map through the layout endpoint, so it shows what the person's interface would
  // receive, not what the tables hold. The status check is an EXPECT because ASSERT cannot be used
  // in a function that returns a value.
  json project_map(const std::string& email) {
    const auto answer =
        send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/layout", email);
    EXPECT_EQ(answer.status, 200);
    return answer.body["projectPermissions"];
  }
  // Runs ahead of a dump, so anything that signing in stores outside the sessions is already in
  // the first dump and does not look like the work of a refused request.
  void sign_everyone_in() {
    for (const auto* email : {kSarah, kDaniel, kLiam, kJake, kPriya}) cookie_of(email);
  }
};

TEST_F(PermissionOperationsTest, RefusedOperationsLeaveTheDatabaseAsItWas) {
  const auto owner = template_id(kHarbourside, "Owner");
  const auto staff = template_id(kHarbourside, "General Staff");
  const auto project_manager = template_id(kHarbourside, "Project Manager");
  const auto template_path = [](const std::string& id) { return "/api/permissions/template/" + id; };
  const auto valid = content("Site Leads", {"organisation.can_view_directory"});
  // Takes `base` by value, so `valid` and `tower_assignment` stay unchanged from row to row. The
  // update replaces top-level fields and adds new ones: with(valid, {{"name", "Owner"}}) keeps the
  // description, icon and permissions of `valid`.
  const auto with = [](json base, const json& changes) {
    base.update(changes);
    return base;
  };
  const std::string org_assign = "/api/permissions/organisation/user-template";
  const std::string project_assign = "/api/permissions/project/user-template";
  // An assignment with consistent fields. Rows send it from someone without the permission or
  // override one or two fields, so the refusal can be put down to that difference.
  const json tower_assignment = {{"organisationId", kHarbourside},
                                 {"projectId", kTower},
                                 {"userId", kJakeId},
                                 {"templateId", project_manager}};

  // The expected statuses follow a pattern. 403 means the caller may not do this, or the target is
  // fixed or archived; 400 means the body contradicts itself, the address or the scope; 404 means
  // the project, person or template is not found where the request places it. A nullptr body
  // becomes JSON null. Rows do not depend on their order, since none may change anything.
  const struct {
    const char* what;
    const char* who;
    std::string method;
    std::string path;
    json body;
    int status;
  } refusals[] = {
      {"owner template edited", kSarah, "PUT", template_path(owner), with(valid, {{"name", "Owner"}}), 403},
      {"owner template renamed", kSarah, "PATCH", template_path(owner), {{"name", "Leadership"}}, 403},
      {"owner template deleted", kSarah, "DELETE", template_path(owner), nullptr, 403},
      {"another template renamed to an owner name",
       kSarah,
       "PATCH",
       template_path(staff),
       {{"name", "Co-Owner"}},
       400},
      {"template created with an owner name", kSarah, "POST", "/api/permissions/template/organisation",
       with(valid, {{"name", "Owners"}, {"organisationId", kHarbourside}, {"scope", "organisation"}}), 400},
      {"edit without can_manage_permissions", kLiam, "PUT", template_path(staff), valid, 403},
      {"organisation assignment without can_manage_permissions",
       kLiam,
       "PUT",
       org_assign,
       {{"organisationId", kHarbourside}, {"organisationUserId", kDanielId}, {"templateId", nullptr}},
       403},
      {"project assignment without can_manage_permissions", kLiam, "PUT", project_assign, tower_assignment,
       403},
      {"project template created without can_manage_permissions", kJake, "POST",
       "/api/permissions/template/project",
       with(content("Mine", {"project.can_view_permits"}),
            {{"organisationId", kHarbourside}, {"projectId", kTower}}),
       403},
      {"organisation-wide template edited from a project", kDaniel, "PUT", template_path(project_manager),
       content("Project Manager", {"project.can_view_permits"}), 403},
      {"another organisation's administrator edits", kJake, "PUT", template_path(staff), valid, 403},
      {"another organisation's administrator deletes", kJake, "DELETE", template_path(staff), nullptr, 403},
      {"foreign template given in an organisation",
       kJake,
       "PUT",
       org_assign,
       {{"organisationId", kSouthernCross}, {"organisationUserId", kJakeId}, {"templateId", staff}},
       400},
      {"organisation template given in a project", kSarah, "PUT", project_assign,
       with(tower_assignment, {{"templateId", staff}}), 400},
      {"project named under another organisation", kSarah, "PUT", project_assign,
       with(tower_assignment, {{"organisationId", kSouthernCross}}), 404},
      {"project named under the caller's own organisation", kJake, "PUT", project_assign,
       with(tower_assignment, {{"organisationId", kSouthernCross}, {"templateId", nullptr}}), 404},
      {"project template placed in another organisation", kJake, "POST", "/api/permissions/template/project",
       with(content("Mine", {"project.can_view_permits"}),
            {{"organisationId", kSouthernCross}, {"projectId", kTower}}),
       404},
      {"project assignment without its project",
       kSarah,
       "PUT",
       project_assign,
       {{"organisationId", kHarbourside}, {"userId", kJakeId}, {"templateId", nullptr}},
       400},
      {"assignment in an archived project",
       kDaniel,
       "PUT",
       project_assign,
       {{"organisationId", kHarbourside},
        {"projectId", kNewtown},
        {"userId", kDanielId},
        {"templateId", nullptr}},
       403},
      {"assignment of someone outside the project", kSarah, "PUT", project_assign,
       with(tower_assignment, {{"userId", kSarahId}}), 404},
      {"permission of the other scope", kSarah, "POST", "/api/permissions/template/organisation",
       with(content("Mixed", {"project.can_view_permits"}), {{"organisationId", kHarbourside}}), 400},
      {"scope in the body differs from the address", kSarah, "POST", "/api/permissions/template/organisation",
       with(valid, {{"organisationId", kHarbourside}, {"scope", "project"}}), 400},
      {"unknown template", kSarah, "DELETE", template_path("no-such-template"), nullptr, 404},
  };

  // Has to come before the dump on the next line; a first sign-in inside the loop would happen
  // between the two dumps.
  sign_everyone_in();
  const auto before = dump_without_sessions();
  for (const auto& refusal : refusals) {
    const auto answer = send(refusal.method, refusal.path, refusal.who, refusal.body);
    // EXPECT lets the remaining rows run after a mismatch, and the row's description identifies
    // the one that failed.
    EXPECT_EQ(answer.status, refusal.status) << refusal.what << ": " << answer.body.dump();
    // The default is true, so an answer that lacks the success field fails this check instead of
    // passing as a refusal.
    EXPECT_EQ(answer.body.value("success", true), false) << refusal.what;
  }
  // One comparison covers the whole table. It tells that some refused request wrote to the
  // database, not which one; shortening the table finds the row.
  EXPECT_EQ(dump_without_sessions(), before);
}

TEST_F(PermissionOperationsTest, TheLastPersonAbleToManagePermissionsStays) {
  const auto staff = template_id(kHarbourside, "General Staff");
  // Daniel manages permissions through a template of his own; Sarah is no longer an administrator.
  const auto created = send("POST", "/api/permissions/template/organisation", kSarah, [&] {
    // The body carries no scope: the address already says organisation, and creation has to accept
    // that. The two permissions matter later, when one attempt keeps the viewing permission and
    // drops the managing one.
    auto body = content("Permission Managers",
                        {"organisation.can_view_permissions", "organisation.can_manage_permissions"});
    body["organisationId"] = kHarbourside;
    return body;
  }());
  ASSERT_EQ(created.status, 201) << created.body.dump();
  const auto managers = created.body["templateId"].get<std::string>();
  const std::string org_assign = "/api/permissions/organisation/user-template";
  // `template_id` is JSON so that the same helper can send an id or, given nullptr, a null that
  // takes the person's template away.
  const auto assign = [&](const char* who, const char* user_id, const json& template_id) {
    return send(
        "PUT", org_assign, who,
        {{"organisationId", kHarbourside}, {"organisationUserId", user_id}, {"templateId", template_id}});
  };
  // Must happen while Sarah is still an administrator. After the update below she holds General
  // Staff, which does not let her assign templates, and Daniel could not be given his.
  ASSERT_EQ(assign(kSarah, kDanielId, managers).status, 200);
  {
    // The connection lives only in this block, so it is gone before the service is asked anything
    // further.
    auto db = database();
    // Written straight into the table to set up the starting point: Sarah loses both the
    // administrator flag and her former template, which leaves Daniel as the one manager. The
    // condition names the user alone, so it covers whatever memberships she has.
    db.prepare("UPDATE organisation_members SET is_admin = 0, permission_template_id = ?1 WHERE user_id = ?2")
        .bind_all(staff, kSarahId)
        .run();
  }
  sign_everyone_in();

  const auto before = dump_without_sessions();
  // The attempts are stored as functions, so building the table sends nothing and the dump above
  // still shows the state before them. Each would take the number of managers from one to zero: by
  // emptying the template of the permission, deleting it, swapping it or clearing it.
  const struct {
    const char* what;
    std::function<testing::DemoServiceTest::Answer()> attempt;
  } refusals[] = {
      {"his template loses the permission",
       [&] {
         return send("PUT", "/api/permissions/template/" + managers, kDaniel,
                     content("Permission Managers", {"organisation.can_view_permissions"}));
       }},
      {"his template is deleted",
       [&] { return send("DELETE", "/api/permissions/template/" + managers, kDaniel); }},
      {"he takes another template", [&] { return assign(kDaniel, kDanielId, staff); }},
      {"he takes none", [&] { return assign(kDaniel, kDanielId, nullptr); }},
  };
  for (const auto& refusal : refusals) {
    const auto answer = refusal.attempt();
    // 409 and not 403, because Daniel does hold the permission these requests need; it is the
    // resulting state that is refused.
    EXPECT_EQ(answer.status, 409) << refusal.what << ": " << answer.body.dump();
  }
  EXPECT_EQ(dump_without_sessions(), before);

  // With a second manager in place he may step down, and then can no longer change anything.
  ASSERT_EQ(assign(kDaniel, kSarahId, managers).status, 200);
  // The same request as "he takes none" above, which got 409. There are now two managers, so one
  // remains after it and it is accepted.
  EXPECT_EQ(assign(kDaniel, kDanielId, nullptr).status, 200);
  // Here 403 is right: Daniel has no template any more, so he lacks the permission itself, even
  // for giving it back to himself.
  EXPECT_EQ(assign(kDaniel, kDanielId, managers).status, 403);
}

// Follows one template through creation, assignment, edit, rename and deletion. The steps share
// its id in `officers` and build on each other, so they cannot be reordered.
TEST_F(PermissionOperationsTest, TemplateChangesReachThePermissionMaps) {
  const auto catalogue = send("GET", "/api/permissions/project", kDaniel);
  ASSERT_EQ(catalogue.status, 200);
  // The same 97 is expected as the number of rows on the project permissions page in a later test;
  // a permission added to the project catalogue changes both.
  EXPECT_EQ(catalogue.body["permissions"].size(), 97u);
  // This total is also the divisor behind the template percentages on the organisation page, so
  // changing it can move those figures too.
  EXPECT_EQ(send("GET", "/api/permissions/organisation", kDaniel).body["permissions"].size(), 32u);

  // Daniel runs the tower, so he may give it templates of its own.
  auto body = content("Permit Officers", {"project.can_view_permits", "project.can_create_permits"});
  // Replaces the icon that content() put in and adds three fields. The scope is sent this time and
  // agrees with the address, whereas a differing one is refused with 400 in the first test.
  body.update(
      {{"organisationId", kHarbourside}, {"projectId", kTower}, {"scope", "project"}, {"icon", "HardHat"}});
  const auto created = send("POST", "/api/permissions/template/project", kDaniel, body);
  ASSERT_EQ(created.status, 201) << created.body.dump();
  const auto officers = created.body["templateId"].get<std::string>();
  const json assignment = {
      {"organisationId", kHarbourside}, {"projectId", kTower}, {"userId", kJakeId}, {"templateId", officers}};
  ASSERT_EQ(send("PUT", "/api/permissions/project/user-template", kDaniel, assignment).status, 200);
  // The map groups permissions by area and drops the "project." prefix. Comparing the whole object
  // also proves that nothing from Jake's earlier template is left beside the new grants.
  EXPECT_EQ(project_map(kJake), json({{"permits", {"can_view_permits", "can_create_permits"}}}));

  const auto granted = send("GET", "/api/permissions/template/" + officers + "/permissions", kDaniel);
  ASSERT_EQ(granted.status, 200);
  std::vector<std::string> granted_ids;
  // Only rows whose value is true are collected, so rows listed as not granted do not disturb the
  // comparison. The order of the remaining rows does count, because vectors are compared element
  // by element.
  for (const auto& row : granted.body["templatePermissions"])
    if (row["value"] == true) granted_ids.push_back(row["permissionId"].get<std::string>());
  EXPECT_EQ(granted_ids,
            (std::vector<std::string>{"project.can_view_permits", "project.can_create_permits"}));
  // Jake may not read the templates of a project where he cannot view permissions.
  EXPECT_EQ(send("GET", "/api/permissions/template/" + officers + "/permissions", kJake).status, 403);

  // PUT replaces the set of grants: can_create_permits is missing from the new body and so
  // disappears, while can_view_site_messages is added. Jake's assignment is not touched, yet his
  // map changes with the template.
  ASSERT_EQ(send("PUT", "/api/permissions/template/" + officers, kDaniel,
                 content("Permit Officers", {"project.can_view_permits", "project.can_view_site_messages"}))
                .status,
            200);
  EXPECT_EQ(project_map(kJake),
            json({{"permits", {"can_view_permits"}}, {"site_messages", {"can_view_site_messages"}}}));

  // PATCH sends the name alone; the page read next is expected to show it for the same id.
  ASSERT_EQ(
      send("PATCH", "/api/permissions/template/" + officers, kDaniel, {{"name", "Permit Viewers"}}).status,
      200);
  const auto page =
      send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/permissions", kDaniel);
  ASSERT_EQ(page.status, 200);
  const auto& templates = page.body["templates"];
  // Found by id because the page lists other templates too. The ASSERT below guards the
  // dereference, and `templates` refers into `page`, which has to stay alive.
  const auto own =
      std::find_if(templates.begin(), templates.end(), [&](const json& t) { return t["id"] == officers; });
  ASSERT_NE(own, templates.end());
  EXPECT_EQ((*own)["name"], "Permit Viewers");
  EXPECT_EQ((*own)["isBaseTemplate"], false);

  ASSERT_EQ(send("DELETE", "/api/permissions/template/" + officers, kDaniel).status, 200);
  // Deleting a template that is in use is allowed. Jake ends with an empty map, not with his
  // earlier template, and he can still open the layout, since project_map expects 200.
  EXPECT_EQ(project_map(kJake), json::object());
}

// Daniel holds the same template in two projects, so an update that matched on the person or the
// template without the project would be caught by the second one.
TEST_F(PermissionOperationsTest, NoneClearsOnlyTheNamedProjectsAssignment) {
  const auto project_manager = template_id(kHarbourside, "Project Manager");
  // Opens a new connection for each call and so reads what is stored at that moment. COALESCE
  // turns a null template into "none", which keeps a member without a template apart from someone
  // with no membership row.
  const auto held_in = [&](const char* project_id) {
    auto db = database();
    auto row = db.prepare(
        "SELECT COALESCE(permission_template_id, 'none') FROM project_members WHERE project_id = ?1 AND "
        "user_id = ?2");
    row.bind_all(project_id, kDanielId);
    return row.step() ? row.text(0) : std::string("not a member");
  };
  // Both starting values are checked first; without them, the unchanged Newtown value at the end
  // would prove nothing.
  ASSERT_EQ(held_in(kTower), project_manager);
  ASSERT_EQ(held_in(kNewtown), project_manager);
  const auto answer = send("PUT", "/api/permissions/project/user-template", kSarah,
                           {{"organisationId", kHarbourside},
                            {"projectId", kTower},
                            {"userId", kDanielId},
                            {"templateId", nullptr}});
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(answer.body["templateId"], nullptr);
  EXPECT_EQ(held_in(kTower), "none");
  EXPECT_EQ(held_in(kNewtown), project_manager);
}

TEST_F(PermissionOperationsTest, PermissionsPagesShowTemplatesSharesAndPeople) {
  const auto owner = template_id(kHarbourside, "Owner");
  const auto staff = template_id(kHarbourside, "General Staff");
  const auto organisation_page =
      send("GET", std::string("/api/organisation/") + kHarbourside + "/permissions", kSarah);
  ASSERT_EQ(organisation_page.status, 200);
  // Keeps the order of the list, so the comparisons below fix the order in which templates are
  // shown as well as their names.
  const auto names = [](const json& list) {
    std::vector<std::string> found;
    for (const auto& item : list) found.push_back(item["name"].get<std::string>());
    return found;
  };
  EXPECT_EQ(names(organisation_page.body["templates"]), (std::vector<std::string>{"Owner", "General Staff"}));
  EXPECT_EQ(names(organisation_page.body["projectTemplates"]),
            (std::vector<std::string>{"Project Manager", "Site Manager", "Site Supervisor", "Subcontractor",
                                      "Design Consultant"}));
  EXPECT_EQ(organisation_page.body["templatePercentages"][owner], 100);
  // 5 / 32 is 15.625 percent, so the expected 16 means the share is rounded, not cut off to 15.
  EXPECT_EQ(organisation_page.body["templatePercentages"][staff], 16);  // 5 of 32
  std::map<std::string, json> users;
  // Keyed by email so that the checks do not depend on the order of people. Indexing a missing
  // email adds an empty entry, so absence has to be tested with contains, on an address that was
  // not indexed before.
  for (const auto& user : organisation_page.body["users"]) users[user["email"].get<std::string>()] = user;
  EXPECT_EQ(users[kSarah]["currentTemplateName"], "Owner");
  EXPECT_EQ(users[kDaniel]["currentTemplateId"], staff);
  EXPECT_EQ(users[kDaniel]["name"], "Daniel Nguyen");
  EXPECT_FALSE(users.contains(kJake));

  const std::string project_path =
      std::string("/api/project/") + kHarbourside + "/" + kTower + "/permissions";
  const auto project_page = send("GET", project_path, kDaniel);
  ASSERT_EQ(project_page.status, 200);
  // No template of the project's own is created in this test, so the ones listed are the
  // organisation-wide ones. A project's own template shows false, as the test of template changes
  // checks.
  for (const auto& item : project_page.body["templates"])
    EXPECT_EQ(item["isBaseTemplate"], true) << item.dump();
  const auto& rows = project_page.body["rows"];
  ASSERT_EQ(rows.size(), 97u);
  // The page is laid out by permission: one row per permission, with an entry per template saying
  // whether it is granted. The row is picked by id and its entries are then keyed by template
  // name.
  const auto permits = std::find_if(rows.begin(), rows.end(),
                                    [](const json& row) { return row["id"] == "project.can_view_permits"; });
  ASSERT_NE(permits, rows.end());
  std::map<std::string, bool> grants;
  for (const auto& grant : (*permits)["templates"])
    grants[grant["templateName"].get<std::string>()] = grant["value"].get<bool>();
  EXPECT_TRUE(grants["Site Supervisor"]);
  EXPECT_FALSE(grants["Subcontractor"]);
  std::map<std::string, json> people;
  for (const auto& user : project_page.body["projectUsers"]) people[user["email"].get<std::string>()] = user;
  EXPECT_EQ(people[kJake]["organisationName"], "Southern Cross Electrical Services Pty Ltd");
  EXPECT_EQ(people[kJake]["currentTemplateName"], "Subcontractor");
  EXPECT_EQ(people[kLiam]["organisationName"], "Harbourside Constructions Pty Ltd");
  EXPECT_FALSE(people.contains(kSarah));  // she reaches the project as an administrator, not as a member

  // Liam is on the tower but is still refused, so membership is not enough to open the page. Priya
  // gets 404 because the address places the tower under an organisation it does not belong to.
  const struct {
    const char* who;
    std::string path;
    int status;
  } refused[] = {
      {kLiam, std::string("/api/organisation/") + kHarbourside + "/permissions", 403},  // General Staff
      {kJake, std::string("/api/organisation/") + kHarbourside + "/permissions", 403},  // not a member
      {kLiam, project_path, 403},
      {kPriya, std::string("/api/project/") + kKestrel + "/" + kTower + "/permissions", 404},
  };
  for (const auto& row : refused)
    EXPECT_EQ(send("GET", row.path, row.who).status, row.status) << row.who << row.path;
}

}  // namespace
}  // namespace mavoli::service
