// The transmittals register: for one receiving organisation, which revision of each document was sent in which
// mail item. There is no transmittal record of its own: a transmittal is a sent mail item carrying documents as
// references, so the matrix is read from the mail tool's tables (see documents/transmittal_source).
//
// Members of the organisation that owns the project see every receiving organisation; anyone else sees only
// what was sent to their own organisations.

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/tool_template_entries.hpp"
#include "tools/documents/document_lists.hpp"
#include "tools/documents/transmittal_source.hpp"

namespace mavoli::service::tools::transmittals {
namespace {

using nlohmann::json;
using namespace documents;

// "a,b,,c" -> {a, b, c}: the ids of the mail-type filter.
std::set<std::string> split_ids(const std::string& text) {
  std::set<std::string> ids;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    auto id = text.substr(start, end - start);
    if (!id.empty()) {
      if (id.size() > 64) throw HttpError(400, "Invalid field: mailTypes");
      ids.insert(std::move(id));
    }
    start = end + 1;
  }
  if (ids.size() > 200) throw HttpError(400, "Invalid field: mailTypes");
  return ids;
}

void transmittals_page(Request& request) {
  const auto& project = request.project();
  const auto& context = request.user();
  auto& db = request.db();
  Transaction snapshot(db, Transaction::Kind::Deferred);
  auto references = sent_document_references(db, project.id);

  const auto* owner = context.organisation(project.organisation_id);
  if (!(owner != nullptr && owner->is_member) && !project.is_admin) {
    std::erase_if(references, [&](const SentDocumentReference& r) {
      const auto* recipient = context.organisation(r.recipient_organisation_id);
      return recipient == nullptr || !recipient->is_member;
    });
  }

  // The organisation asked for: one that received something here, or one of the project's organisations
  // (shown with its name and nothing received); any other id is as if none was asked for.
  std::optional<std::string> organisation = request.query("organisation");
  std::string organisation_name;
  if (organisation && !organisation->empty()) {
    const auto received = std::find_if(references.begin(), references.end(), [&](const SentDocumentReference& r) {
      return r.recipient_organisation_id == *organisation;
    });
    if (received != references.end()) {
      organisation_name = received->recipient_organisation_name;
    } else if (organisation->size() <= 64 && is_project_organisation(db, project, *organisation) &&
               ((owner != nullptr && owner->is_member) || project.is_admin ||
                (context.organisation(*organisation) != nullptr && context.organisation(*organisation)->is_member))) {
      organisation_name = db.single_text("SELECT name FROM organisations WHERE id = ?1", *organisation).value_or("");
    } else {
      organisation.reset();
    }
  } else {
    organisation.reset();
  }

  const auto mail_types = split_ids(request.query("mailTypes").value_or(""));
  auto answer = transmittal_matrix(references, organisation, organisation_name, mail_types);
  json types = json::array();
  for (const auto& entry : project_choice_entries(db, project.organisation_id, project.id, "mail_types"))
    types.push_back({{"id", entry.value("id", "")}, {"name", entry.value("name", "")}});
  snapshot.commit();
  answer["mailTypes"] = std::move(types);
  answer["success"] = true;
  reply_json(request.response(), 200, answer);
}

void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/documents/transmittals",
              .scope = Scope::Project, .permission = "can_view_documents", .handler = transmittals_page});
}

const ModuleRegistration registered{{.name = "transmittals", .routes = declare_routes}};

}  // namespace
}  // namespace mavoli::service::tools::transmittals
