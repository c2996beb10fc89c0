// Document settings: the organisation's and each project's document types, statuses and disciplines. Entries
// are inserted with the id the client made (409 when it is taken, never replaced), and every change needs
// can_manage_tools where the entry lives: its project (not archived, and of the entry's organisation) or its
// organisation.

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/request_context.hpp"
#include "core/tool_template_entries.hpp"
#include "tools/template_list_routes.hpp"

namespace mavoli::service::tools::document_templates {
namespace {

using nlohmann::json;

using template_lists::ListRoutes;

// One kind of entry and the names it goes by. `path_kind` is matched against a request's path,
// while `path_list` is only used to build paths when the routes are declared.
struct DocumentList {
  std::string_view path_kind;  // segment of /api/documents/templates/{kind}
  std::string_view path_list;  // segment of the defaults and activation paths
  ListRoutes routes;
};

// The inner braces fill ListRoutes by position, so their order must follow its declaration. The
// array has static storage, which the route handlers rely on.
constexpr DocumentList kLists[] = {
    {"types", "document-types", {"document_types", "documentTypes", "documentTypeId", "documentType"}},
    {"statuses", "document-statuses", {"document_statuses", "documentStatuses", "documentStatusId", "documentStatus"}},
    {"disciplines", "document-disciplines",
     {"document_disciplines", "documentDisciplines", "documentDisciplineId", "documentDiscipline"}},
};

// Only `path_kind` is compared: "types" is found, "document-types" is not and gives the 404.
const DocumentList& list_by_kind(std::string_view kind) {
  for (const auto& list : kLists) {
    if (list.path_kind == kind) return list;
  }
  throw HttpError(404, "Not found");
}

// The result is dereferenced without a check, so each list named in kLists must be one that
// find_template_list knows.
const TemplateList& template_list(const DocumentList& list) {
  return *find_template_list(list.routes.list);
}

// The entry is found by id alone and then compared with the list in the path, so a status's id
// under "types" gives 404. The permission check comes last because it depends on who owns the
// entry.
TemplateEntry entry_of(Request& request, const DocumentList& list) {
  auto entry = find_template_entry(request.db(), request.param("id"));
  if (!entry || entry->list != list.routes.list) throw HttpError(404, "Entry not found");
  require_may_manage_entry(request.user(), *entry);
  return *entry;
}

void add_entry(Request& request) {
  const auto& list = list_by_kind(request.param("kind"));
  const auto body = request.json();
  // The owner is settled, with the caller's right to add there, before an entry is built from the
  // body.
  const auto owner = require_entry_owner(request.user(), body.optional_string("organisationId", 64),
                                         body.optional_string("projectId", 64));
  auto entry = new_entry_from_body(body, template_list(list), owner);
  insert_template_entry(request.db(), entry);
  reply_success(request.response(), {{std::string(list.routes.entry), template_entry_json(entry)}}, 201);
}

void edit_entry(Request& request) {
  const auto& list = list_by_kind(request.param("kind"));
  auto entry = entry_of(request, list);
  // The entry is not const because the update works on it, and the answer is built from the same
  // object afterwards.
  update_entry_from_body(request.db(), entry, request.json());
  reply_success(request.response(), {{std::string(list.routes.entry), template_entry_json(entry)}});
}

void delete_entry(Request& request) {
  const auto& list = list_by_kind(request.param("kind"));
  const auto entry = entry_of(request, list);
  delete_template_entry(request.db(), entry);
  reply_success(request.response());
}

// The project's document settings page: its own entries, and the organisation's with their switches.
void project_document_templates(Request& request) {
  auto& db = request.db();
  const auto& project = request.project();
  json answer = {{"hasOrgTemplates", organisation_has_templates(db, project.organisation_id, "documents")},
                 {"hasDocumentSettings", has_document_settings(db, project.id)}};
  // Each pass adds one kind's lists to the same answer object, so the names in kLists must differ
  // from each other and from the two flags above.
  for (const auto& list : kLists) template_lists::add_project_lists(db, project, list.routes, answer);
  reply_success(request.response(), answer);
}

void declare_routes(RouteTable& routes) {
  // The kind and id in these paths do not tell which project or organisation is meant, so no scope
  // or permission is declared and the handlers check it through the entry or its owner.
  routes.add({.method = "POST", .path = "/api/documents/templates/{kind}", .writes = true, .handler = add_entry});
  routes.add({.method = "PUT", .path = "/api/documents/templates/{kind}/{id}", .writes = true,
              .handler = edit_entry});
  routes.add({.method = "DELETE", .path = "/api/documents/templates/{kind}/{id}", .writes = true,
              .handler = delete_entry});
  for (const auto& list : kLists) {
    // The handlers run long after this loop, so they capture a pointer to the element of kLists,
    // which lives as long as the program.
    const auto* l = &list;
    // For types this becomes /api/documents/templates/document-types/defaults, one segment longer
    // than the POST path with {kind}, so the two do not collide. Passing nullopt instead of a
    // project id makes the defaults the organisation's.
    routes.add({.method = "POST",
                .path = "/api/documents/templates/" + std::string(list.path_list) + "/defaults",
                .scope = Scope::Organisation,
                .permission = "can_manage_tools",
                .writes = true,
                .organisation_id = IdSource::body("organisationId"),
                .handler = [l](Request& request) { template_lists::create_defaults(request, l->routes, std::nullopt); }});
    routes.add({.method = "POST",
                .path = "/api/projects/{projectId}/documents/templates/" + std::string(list.path_list) + "/defaults",
                .scope = Scope::Project,
                .permission = "can_manage_tools",
                .writes = true,
                .handler = [l](Request& request) {
                  // The project comes from the path but the organisation from the body, so the two
                  // are compared before anything is created.
                  template_lists::require_body_organisation_of_project(request);
                  template_lists::create_defaults(request, l->routes, request.project().id);
                }});
    // The path names no project, so the scope takes it from the body's projectId.
    routes.add({.method = "POST",
                .path = "/api/documents/" + std::string(list.path_list) + "/activate",
                .scope = Scope::Project,
                .permission = "can_manage_tools",
                .writes = true,
                .project_id = IdSource::body("projectId"),
                .handler = [l](Request& request) { template_lists::switch_entry(request, l->routes); }});
  }
  // No permission is declared: the page needs only the project scope, while changes need
  // can_manage_tools.
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/tools/document-templates",
              .scope = Scope::Project, .handler = project_document_templates});
}

const ModuleRegistration registered{{.name = "document_templates", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::document_templates
