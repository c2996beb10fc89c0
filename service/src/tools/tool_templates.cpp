// The tools' configurable lists as a whole: default lists for a new organisation, switching the organisation's
// entries on for a project (every tool, or one), and the organisation's tools page data. The entries of each
// tool are edited by the tool's own settings module (document_templates, mail_templates).

#include "core/administrator_checks.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/request_context.hpp"
#include "core/tool_template_entries.hpp"
#include "tools/identity_json.hpp"
#include "tools/mail_templates.hpp"

namespace mavoli::service::tools::tool_templates {
namespace {

using nlohmann::json;

// Counts only the organisation's own entries. Entries a project made for itself carry a project_id
// and are left out, so they neither block the organisation's defaults nor count as something to
// activate.
std::int64_t organisation_entry_count(Connection& db, const std::string& organisation_id,
                                      std::string_view list) {
  auto count = db.prepare(
      "SELECT count(*) FROM tool_template_entries WHERE organisation_id = ?1 AND project_id IS NULL AND list "
      "= ?2");
  count.bind_all(organisation_id, list);
  // A count(*) query yields one row even when nothing matches, so an empty list reads as 0.
  count.step();
  return count.integer(0);
}

// Lists the organisation already keeps are left as they are, so asking twice adds nothing twice.
void create_tool_defaults(Request& request) {
  auto& exchange = request.exchange;
  const auto& organisation_id = request.organisation().id;

  auto& db = exchange.db();
  // One transaction spans all the lists: if creating any of them throws, the commit is not reached
  // and no list is left with defaults on its own.
  Transaction transaction(db);
  json created = json::object();
  for (const auto& list : template_lists()) {
    if (organisation_entry_count(db, organisation_id, list.list) > 0) continue;
    // Records how many entries were added under the list's name. A skipped list gets no key, so an
    // object that is still empty after the loop means every list already had entries, and the
    // message below relies on that.
    created[std::string(list.list)] = create_default_entries(db, organisation_id, std::nullopt, list.list).size();
  }
  transaction.commit();
  reply_success(exchange.response, {{"message", created.empty() ? "Tool defaults already exist"
                                                                : "Tool defaults created successfully"},
                                    {"created", created}});
}

// The project in the path decides which organisation is used. A body may leave the id out, but one
// that contradicts the project is answered like an unknown project.
void check_body_organisation(Request& request) {
  const auto organisation_id = request.json().optional_string("organisationId", 64);
  if (organisation_id && *organisation_id != request.project().organisation_id)
    throw HttpError(404, "Project not found");
}

// Switches on, for the project, every entry the organisation keeps in `lists`. A project of an organisation
// without any such entries gets nothing to switch on, which is said plainly rather than reported as done.
std::int64_t activate_lists(Connection& db, const ProjectAccess& project, const std::vector<std::string_view>& lists) {
  // Counting and inserting share the transaction, so the entries counted are the ones switched on.
  Transaction transaction(db);
  std::int64_t available = 0;
  for (const auto& list : lists) available += organisation_entry_count(db, project.organisation_id, list);
  // Only the sum matters: lists holding 0 and 3 entries go ahead, while 0 and 0 give the 409.
  // Entries that are already switched on still count as available, so repeating the call succeeds
  // with 0 activated.
  if (available == 0) {
    throw HttpError(
        409, "Your organisation has no tool templates to activate yet",
        "Create the organisation's tool defaults first, or set up this project's tools in its settings.");
  }
  // The database copies the ids itself, so no entries are loaded here. An entry that already has a
  // row for this project keeps that row untouched, which makes the call repeatable.
  auto activate = db.prepare(
      "INSERT INTO project_template_activations (project_id, entry_id) "
      "SELECT ?1, id FROM tool_template_entries WHERE organisation_id = ?2 AND project_id IS NULL AND list = ?3 "
      "ON CONFLICT (project_id, entry_id) DO NOTHING");
  std::int64_t activated = 0;
  for (const auto& list : lists) {
    // The statement is prepared once and run for each list. SQLite refuses new bindings on a
    // statement that has been stepped and not reset.
    activate.reset();
    activate.bind_all(project.id, project.organisation_id, list).run();
    // Must be read straight after the run, because it reports the latest statement only. Rows
    // skipped by the conflict clause are not counted: with 5 entries of which 2 already had a row,
    // this adds 3.
    activated += db.changes();
  }
  transaction.commit();
  return activated;
}

// Collects the names of all known lists and leaves the checks and inserts to activate_lists. The
// vector holds views, so the names behind them must outlive that call.
void activate_templates(Request& request) {
  check_body_organisation(request);
  std::vector<std::string_view> lists;
  for (const auto& list : template_lists()) lists.push_back(list.list);
  const auto activated = activate_lists(request.db(), request.project(), lists);
  reply_success(request.response(), {{"message", "Templates activated successfully"}, {"activated", activated}});
}

// Same path as activate_templates, narrowed to the lists belonging to the tool named in the route.
void activate_tool_templates(Request& request) {
  check_body_organisation(request);
  const auto tool = request.param("tool");
  std::vector<std::string_view> lists;
  for (const auto* list : lists_of_tool(tool)) lists.push_back(list->list);
  // Has to come before activate_lists, which would find nothing available in an empty selection
  // and answer 409 about missing templates instead of 404.
  if (lists.empty()) throw HttpError(404, "Unknown tool");
  const auto activated = activate_lists(request.db(), request.project(), lists);
  reply_success(request.response(), {{"message", "Templates activated successfully"}, {"activated", activated}});
}

// The organisation's tools pages: its own entries of every list. Lists of tools this service does not keep
// yet are empty.
void organisation_tools(Request& request) {
  auto& db = request.db();
  const auto& organisation = request.organisation();
  // Passing no project id restricts each list to the organisation's own entries; a list without
  // entries becomes an empty array, not null.
  const auto list_json = [&](std::string_view list) {
    json out = json::array();
    for (const auto& entry : owned_entries(db, organisation.id, std::nullopt, list))
      out.push_back(template_entry_json(entry));
    return out;
  };
  auto record = organisation_record(db, organisation.id);
  if (!record) throw HttpError(404, "Organisation not found");
  reply_success(request.response(),
                {{"organisation", *record},
                 {"organisationId", organisation.id},
                 {"mailTypes", list_json("mail_types")},
                 {"mailStatuses", list_json("mail_statuses")},
                 {"mailResponses", list_json("mail_responses")},
                 {"mailTextTemplates", mail_templates::text_templates_json(db, organisation.id, std::nullopt)},
                 {"documentStatuses", list_json("document_statuses")},
                 {"documentTypes", list_json("document_types")},
                 {"documentDisciplines", list_json("document_disciplines")},
                 {"contractTypes", list_json("contract_types")},
                 {"contractStatuses", list_json("contract_statuses")},
                 {"costTypes", json::array()},
                 {"costCodes", json::array()},
                 {"taxRates", json::array()},
                 {"retentionDefaults", json::array()},
                 {"complianceDocumentTypes", json::array()},
                 {"workflowTemplates", json::array()},
                 {"procurementStatuses", list_json("procurement_statuses")},
                 {"procurementCategories", list_json("procurement_categories")}});
}

void declare_routes(RouteTable& routes) {
  // The path carries no organisation, so the scope is resolved from the body's organisationId
  // before the handler asks for request.organisation().
  routes.add({.method = "POST", .path = "/api/tool-defaults", .scope = Scope::Organisation,
              .permission = "can_manage_tools", .writes = true,
              .organisation_id = IdSource::body("organisationId"), .handler = create_tool_defaults});
  routes.add({.method = "POST", .path = "/api/projects/{projectId}/activate-templates", .scope = Scope::Project,
              .permission = "can_manage_tools", .writes = true, .handler = activate_templates});
  routes.add({.method = "POST", .path = "/api/projects/{projectId}/activate-templates/{tool}",
              .scope = Scope::Project, .permission = "can_manage_tools", .writes = true,
              .handler = activate_tool_templates});
  routes.add({.method = "GET", .path = "/api/organisation/{organisationId}/tools", .scope = Scope::Organisation,
              .handler = organisation_tools});
}

// Hands declare_routes over through a namespace-scope object; nothing else in the module calls it.
const ModuleRegistration registered{{.name = "tool_templates", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::tool_templates
