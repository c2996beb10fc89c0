/*
 * Serves the read-only requests behind viewing documents: opening several at once, finding them by
 * number, listing a project's PDFs and listing the revisions of one number. Each handler works in
 * the project the route resolved, loads records through the shared finders and shapes them into
 * JSON. Throughout, the current revision is the last registered entry of a number in creation
 * order. Handlers that wrap their reads in a deferred transaction see one state of the database
 * until they commit.
 */
#include "tools/documents/document_view.hpp"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "tools/documents/document_records.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::documents {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxNumbers = 500;
// The error text in split_ids spells out this number, so the two have to change together.
constexpr std::size_t kMaxViewed = 20;

// One entry of a number's revisions; `current` for the newest.
json revision_json(const DocumentRecord& r, bool current) {
  // `obsolete` goes out as true or false here, whereas register rows send 1 or 0.
  return {{"id", r.id},
          {"documentNumber", r.number},
          {"title", r.title},
          {"revision", r.revision},
          {"revisionDate", optional_json(r.revision_date)},
          {"dateCreated", r.created_at},
          {"fileName", r.file_name},
          {"contentType", r.content_type},
          {"status", r.status_name.value_or("")},
          {"obsolete", r.obsolete},
          {"isCurrent", current}};
}

// The registered revisions of a number, newest first.
json revisions_json(Connection& db, const DocumentRecord& record) {
  json list = json::array();
  // An entry without a number is its own only revision. Looking up the empty number would instead
  // gather all the project's entries that have none.
  if (record.number.empty()) {
    list.push_back(revision_json(record, true));
    return list;
  }
  auto entries = documents_of_number(db, record.project_id, record.number);
  // An unregistered `record` is dropped from its own list as well, so the list can be empty or
  // lack the document it was asked for.
  std::erase_if(entries, [](const DocumentRecord& entry) { return !entry.registered; });
  // The finder returns oldest first, so walking backwards puts the newest at the front, and only
  // that first element is marked current.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) list.push_back(revision_json(*it, it == entries.rbegin()));
  return list;
}

// Empty pieces are skipped and repeats dropped, keeping the first position: "a,,b,a" gives a, b.
// Empty text gives an empty list.
std::vector<std::string> split_ids(const std::string& text) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  std::size_t start = 0;
  while (start <= text.size()) {
    // After the last comma find returns npos, which min turns into the text's length, so the final
    // piece is taken and the next start lies past the end, ending the loop.
    const auto end = std::min(text.find(',', start), text.size());
    const auto id = text.substr(start, end - start);
    if (!id.empty()) {
      if (id.size() > 64) throw HttpError(400, "Invalid field: ids");
      if (seen.insert(id).second) ids.push_back(id);
    }
    start = end + 1;
  }
  // Checked after repeats are removed, so naming one document thirty times still passes.
  if (ids.size() > kMaxViewed) throw HttpError(400, "Too many documents", "At most 20 documents can be viewed at once");
  return ids;
}

// GET ?ids=a,b,c: the documents in the order asked, each with its number's revisions; ids that are unknown or
// belong to another project are listed in `missingIds`.
void view_page(Request& request) {
  const auto& project = request.project();
  const auto ids = split_ids(request.query("ids").value_or(""));
  auto& db = request.db();
  // Each document takes up to two queries. Sharing one snapshot keeps a revision added in between
  // from making a document and its revision list disagree.
  Transaction snapshot(db, Transaction::Kind::Deferred);
  json documents = json::array();
  json missing = json::array();
  for (const auto& id : ids) {
    const auto record = find_document(db, id);
    // An unknown id and one from another project get the same answer, so the caller cannot tell
    // that the latter exists.
    if (!record || record->project_id != project.id) {
      missing.push_back(id);
      continue;
    }
    auto revisions = revisions_json(db, *record);
    // A numbered document is current only when it heads its own list. With revisions r1 then r2,
    // asking for r1 gives the list r2, r1 and false. This must run before the list is moved into
    // the reply below.
    bool current = record->number.empty();
    for (const auto& revision : revisions)
      current = current || (revision["isCurrent"].get<bool>() && revision["id"].get<std::string>() == record->id);
    documents.push_back({{"id", record->id},
                         {"documentNumber", record->number},
                         {"title", record->title},
                         {"fileName", record->file_name},
                         {"contentType", record->content_type},
                         {"contentLength", record->size},
                         {"storageKey", nullptr},
                         {"revision", record->revision},
                         {"revisionDate", optional_json(record->revision_date)},
                         {"status", record->status_name.value_or("")},
                         {"discipline", record->discipline_name.value_or("")},
                         {"type", record->type_name.value_or("")},
                         {"obsolete", record->obsolete},
                         {"isCurrent", current},
                         {"dateCreated", record->created_at},
                         {"dateModified", record->modified_at},
                         {"author",
                          {{"firstName", optional_json(record->creator_first_name)},
                           {"lastName", optional_json(record->creator_last_name)},
                           {"email", optional_json(record->creator_email)}}},
                         {"authorOrganisation",
                          record->author_organisation_id
                              ? json{{"id", *record->author_organisation_id},
                                     {"name", record->author_organisation_name.value_or("")}}
                              : json(nullptr)},
                         {"revisions", std::move(revisions)}});
  }
  snapshot.commit();
  // An archived project stays viewable but offers neither upload nor annotation. Uploading needs
  // its own permission on top, while annotating follows the archive state alone.
  const bool writable = !project.archived_at;
  reply_success(request.response(), {{"documents", std::move(documents)},
                                     {"missingIds", std::move(missing)},
                                     {"projectName", project.name},
                                     {"canUpload", writable && project.permissions.has("can_upload_documents")},
                                     {"canAnnotate", writable}});
}

// Body {documentNumbers, projectId}: for each number found in the project, its current revision. Numbers not
// found are left out. One query for the whole list.
void find_by_number(Request& request) {
  const auto& project = request.project();
  const auto body = request.json();
  const auto& list = body.require_array("documentNumbers");
  if (list.size() > kMaxNumbers) throw HttpError(400, "Too many document numbers");
  std::vector<std::string> numbers;
  for (const auto& value : list) {
    if (!value.is_string() || value.get_ref<const std::string&>().size() > 200)
      throw HttpError(400, "Invalid field: documentNumbers");
    // Empty numbers are skipped without an error, since they would match entries that have no
    // number.
    if (!value.get_ref<const std::string&>().empty()) numbers.push_back(value.get<std::string>());
  }
  // Starts as an object so that a search with no hits is sent as {} and not as null.
  json results = json::object();
  if (!numbers.empty()) {
    // Creation order: the last entry of a number is its current revision.
    for (const auto& record : documents_of_numbers(request.db(), project.id, numbers)) {
      // Records arrive oldest first, so each later one overwrites the earlier under the same
      // number: with revisions A and then B, B remains. Obsolete entries are not filtered out
      // here.
      results[record.number] = {{"id", record.id},
                                {"documentNumber", record.number},
                                {"title", record.title},
                                {"revision", record.revision},
                                {"fileName", record.file_name},
                                {"contentType", record.content_type}};
    }
  }
  reply_success(request.response(), {{"results", std::move(results)}});
}

// The current revision of every registered PDF of the project that is not obsolete, by discipline.
void project_documents(Request& request) {
  const auto& project = request.project();
  auto& db = request.db();
  Transaction snapshot(db, Transaction::Kind::Deferred);
  const auto records = registered_documents(db, project.id);
  snapshot.commit();
  // Worked out on the full list, before any filtering. If obsolete entries or other file types
  // were removed first, an earlier PDF would pass as current although a newer entry of its number
  // exists.
  const auto older = older_revisions(records);
  json groups = json::object();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    if (older[i] || r.obsolete || !is_pdf(r)) continue;
    // Entries without a discipline share the group "Other" with any discipline of that very name;
    // their own `discipline` field stays empty.
    const auto group = r.discipline_name && !r.discipline_name->empty() ? *r.discipline_name : std::string("Other");
    // The first entry of a group finds a null value, which push_back turns into an array. Within a
    // group, creation order is kept.
    groups[group].push_back({{"id", r.id},
                             {"documentNumber", r.number},
                             {"title", r.title},
                             {"fileName", r.file_name},
                             {"revision", r.revision},
                             {"contentType", r.content_type},
                             {"contentLength", r.size},
                             {"discipline", r.discipline_name.value_or("")},
                             {"dateCreated", r.created_at}});
  }
  reply_data(request.response(), groups);
}

void number_revisions(Request& request) {
  const auto& project = request.project();
  const auto number = request.query("documentNumber").value_or("");
  // An empty number is refused because the lookup would return all entries without a number as one
  // history.
  if (number.empty() || number.size() > 200) throw HttpError(400, "Invalid field: documentNumber");
  auto& db = request.db();
  Transaction snapshot(db, Transaction::Kind::Deferred);
  auto entries = documents_of_number(db, project.id, number);
  // Follows the same rules as revisions_json: registered entries only, newest first, the first one
  // current. A number nobody uses gives an empty list, not an error.
  std::erase_if(entries, [](const DocumentRecord& entry) { return !entry.registered; });
  json list = json::array();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) list.push_back(revision_json(*it, it == entries.rbegin()));
  snapshot.commit();
  reply_data(request.response(), list);
}

}  // namespace

// The handlers do not test can_view_documents themselves, so the permission named on each route
// must stay. The view route has the project in its path; the others name the body field or query
// parameter that holds its id.
void declare_document_view_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/documents/view",
              .scope = Scope::Project, .permission = "can_view_documents", .handler = view_page});
  routes.add({.method = "POST", .path = "/api/documents/find-by-number", .scope = Scope::Project,
              .permission = "can_view_documents", .project_id = IdSource::body("projectId"),
              .handler = find_by_number});
  routes.add({.method = "GET", .path = "/api/documents/project-documents", .scope = Scope::Project,
              .permission = "can_view_documents", .project_id = IdSource::query("projectId"),
              .handler = project_documents});
  routes.add({.method = "GET", .path = "/api/documents/project-documents/revisions", .scope = Scope::Project,
              .permission = "can_view_documents", .project_id = IdSource::query("projectId"),
              .handler = number_revisions});
}

}  // namespace mavoli::service::tools::documents
