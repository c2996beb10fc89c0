// The tools' configurable lists at the two moments the organisation and project wizards touch them: default
// lists for a new organisation, and switching all of the organisation's entries on for a new project.

#include <span>

#include "core/administrator_checks.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"

namespace mavoli::service::tools::tool_templates {
namespace {

using nlohmann::json;

struct DefaultEntry {
  std::string_view name;
  std::string_view description;  // empty for none
  std::string_view style;        // badge style of statuses; empty for none
  std::string_view prefix;       // reference prefix of mail types; empty for none
};

struct DefaultList {
  std::string_view list;
  std::span<const DefaultEntry> entries;
};

constexpr DefaultEntry kMailTypes[] = {
    {"RFI", "Request for information", "", "RFI"},
    {"Instruction", "Site or contract instruction", "", "SI"},
    {"Notice", "Formal notice under the contract", "", "NOT"},
    {"General Correspondence", "Correspondence that fits no other type", "", "GEN"},
};
constexpr DefaultEntry kMailStatuses[] = {
    {"Open", "Awaiting a response", "default", ""},
    {"For Review", "Being reviewed before a response", "warning", ""},
    {"Closed", "Answered or no longer needed", "secondary", ""},
};
constexpr DefaultEntry kMailResponses[] = {
    {"Approved", "", "", ""},
    {"Approved with Comments", "", "", ""},
    {"Rejected", "", "", ""},
    {"Noted", "", "", ""},
};
constexpr DefaultEntry kDocumentTypes[] = {
    {"Drawing", "", "", ""},  {"Specification", "", "", ""}, {"Report", "", "", ""},
    {"Schedule", "", "", ""}, {"Certificate", "", "", ""},
};
constexpr DefaultEntry kDocumentStatuses[] = {
    {"For Information", "", "default", ""},
    {"For Review", "", "warning", ""},
    {"Approved", "", "success", ""},
    {"Superseded", "", "secondary", ""},
};
constexpr DefaultEntry kDocumentDisciplines[] = {
    {"Architecture", "", "", ""}, {"Structural", "", "", ""}, {"Civil", "", "", ""},
    {"Mechanical", "", "", ""},   {"Electrical", "", "", ""}, {"Hydraulic", "", "", ""},
};
constexpr DefaultEntry kContractTypes[] = {
    {"Subcontract", "", "", ""},
    {"Supply", "", "", ""},
    {"Consultancy", "", "", ""},
};
constexpr DefaultEntry kContractStatuses[] = {
    {"Draft", "", "", ""},
    {"Active", "", "", ""},
    {"Complete", "", "", ""},
};
constexpr DefaultEntry kProcurementStatuses[] = {
    {"Draft", "", "", ""},
    {"Tendering", "", "", ""},
    {"Awarded", "", "", ""},
};
constexpr DefaultEntry kProcurementCategories[] = {
    {"Trade", "", "", ""},
    {"Supply", "", "", ""},
    {"Services", "", "", ""},
};

constexpr DefaultList kDefaultLists[] = {
    {"mail_types", kMailTypes},
    {"mail_statuses", kMailStatuses},
    {"mail_responses", kMailResponses},
    {"document_types", kDocumentTypes},
    {"document_statuses", kDocumentStatuses},
    {"document_disciplines", kDocumentDisciplines},
    {"contract_types", kContractTypes},
    {"contract_statuses", kContractStatuses},
    {"procurement_statuses", kProcurementStatuses},
    {"procurement_categories", kProcurementCategories},
};

std::optional<std::string> non_empty(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::int64_t organisation_entry_count(Connection& db, const std::string& organisation_id,
                                      std::string_view list) {
  auto count = db.prepare(
      "SELECT count(*) FROM tool_template_entries WHERE organisation_id = ?1 AND project_id IS NULL AND list "
      "= ?2");
  count.bind_all(organisation_id, list);
  count.step();
  return count.integer(0);
}

// Lists the organisation already keeps are left as they are, so asking twice adds nothing twice.
void create_tool_defaults(Request& request) {
  auto& exchange = request.exchange;
  const auto& organisation_id = request.organisation().id;

  auto& db = exchange.db();
  Transaction transaction(db);
  auto insert = db.prepare(
      "INSERT INTO tool_template_entries (id, organisation_id, list, name, description, style, prefix, "
      "position) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  json created = json::object();
  for (const auto& list : kDefaultLists) {
    if (organisation_entry_count(db, organisation_id, list.list) > 0) continue;
    std::int64_t position = 0;
    for (const auto& entry : list.entries) {
      insert.reset();
      insert
          .bind_all(random_uuid(), organisation_id, list.list, entry.name, non_empty(entry.description),
                    non_empty(entry.style), non_empty(entry.prefix), position++)
          .run();
    }
    created[std::string(list.list)] = list.entries.size();
  }
  transaction.commit();
  reply_success(exchange.response, {{"message", created.empty() ? "Tool defaults already exist"
                                                                : "Tool defaults created successfully"},
                                    {"created", created}});
}

// Switches every entry the organisation keeps on for the project. A project of an organisation without any
// entries gets nothing to switch on, which is said plainly rather than reported as done.
void activate_templates(Request& request) {
  auto& exchange = request.exchange;
  const auto& project = request.project();
  const auto organisation_id = exchange.json().optional_string("organisationId", 64);
  if (organisation_id && *organisation_id != project.organisation_id)
    throw HttpError(404, "Project not found");

  auto& db = exchange.db();
  Transaction transaction(db);
  auto available = db.prepare(
      "SELECT count(*) FROM tool_template_entries WHERE organisation_id = ?1 AND project_id IS NULL");
  available.bind_all(project.organisation_id);
  available.step();
  if (available.integer(0) == 0) {
    throw HttpError(
        409, "Your organisation has no tool templates to activate yet",
        "Create the organisation's tool defaults first, or set up this project's tools in its settings.");
  }
  db.prepare(
        "INSERT INTO project_template_activations (project_id, entry_id) "
        "SELECT ?1, id FROM tool_template_entries WHERE organisation_id = ?2 AND project_id IS NULL "
        "ON CONFLICT (project_id, entry_id) DO NOTHING")
      .bind_all(project.id, project.organisation_id)
      .run();
  const auto activated = db.changes();
  transaction.commit();
  reply_success(exchange.response,
                {{"message", "Templates activated successfully"}, {"activated", activated}});
}

}  // namespace

namespace {

void declare_routes(RouteTable& routes) {
  routes.add({.method = "POST", .path = "/api/tool-defaults", .scope = Scope::Organisation,
              .permission = "can_manage_tools", .writes = true,
              .organisation_id = IdSource::body("organisationId"), .handler = create_tool_defaults});
  routes.add({.method = "POST", .path = "/api/projects/{projectId}/activate-templates", .scope = Scope::Project,
              .permission = "can_manage_tools", .writes = true, .handler = activate_templates});
}

const ModuleRegistration registered{{.name = "tool_templates", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::tool_templates
