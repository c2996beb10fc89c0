/*
 * Creates expiring links to a set of a project's documents and serves those documents to whoever
 * presents the link's token. create_link stores a link and its document list in one transaction.
 * The page, the download and the ZIP each begin with use_link, which turns the token into a Link
 * and counts the use, and then take their records from link_documents, directly or through
 * requested_documents. The stored list decides what a token can reach, so a handler that skipped
 * these steps could serve documents that were not shared.
 */
#include "tools/documents/public_links.hpp"

#include <string>

#include "core/clock.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/random_values.hpp"
#include "tools/documents/document_files.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::documents {
namespace {

using nlohmann::json;

// One cap for the ids a link may be made with and the ids asked for in one ZIP, so a full link can
// still be fetched whole.
constexpr std::size_t kMaximumLinkDocuments = 500;

// A link's row joined with its project, organisation and creator. The creator's names are optional
// because users is left-joined: a link outlives the user who made it.
struct Link {
  std::string id;
  std::string project_id;
  std::string project_name;
  std::string organisation_name;
  std::string expires_at;
  std::int64_t access_count = 0;
  std::optional<std::string> creator_first_name, creator_last_name;
};

// A token is 64 hexadecimal characters; anything else cannot be one.
bool plausible_token(std::string_view token) {
  return token.size() == 64 && token.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The link of `token`, counted as used once more: 404 for no such link, 410 once it has expired.
Link use_link(Connection& db, std::string_view token) {
  if (!plausible_token(token)) throw HttpError(404, "Link not found");
  // Both refusals below come before the update, so an unknown or expired token changes nothing.
  Transaction transaction(db);
  auto link = db.row(
      "SELECT l.id, l.project_id, p.name, o.name, l.expires_at, l.access_count, u.first_name, u.last_name "
      "FROM document_public_links l JOIN projects p ON p.id = l.project_id "
      "JOIN organisations o ON o.id = p.organisation_id LEFT JOIN users u ON u.id = l.created_by "
      "WHERE l.token_digest = ?1",
      [](Statement& row) {
        return Link{row.text(0),    row.text(1),          row.text(2),          row.text(3),
                    row.text(4),    row.integer(5),       row.optional_text(6), row.optional_text(7)};
      },
      token_digest(token));
  if (!link) throw HttpError(404, "Link not found");
  // Both sides are iso_utc text, so comparing the strings compares the times. The bound is
  // inclusive: the link is gone at the very moment in expires_at.
  if (link->expires_at <= iso_utc(system_now())) throw HttpError(410, "Link expired", "This link has expired");
  db.run("UPDATE document_public_links SET access_count = access_count + 1 WHERE id = ?1", link->id);
  transaction.commit();
  // The row was read before the update, so the copy is raised to match: a stored count of 4
  // becomes 5, and the page reports 5.
  ++link->access_count;
  return *link;
}

// Loads the records in their stored order. A document that is no longer found, or that now belongs
// to another project, is left out without an error, so the list can be empty.
std::vector<DocumentRecord> link_documents(Connection& db, const Link& link) {
  const auto ids = db.rows("SELECT document_id FROM document_public_link_documents WHERE link_id = ?1 ORDER BY position",
                           [](Statement& row) { return row.text(0); }, link.id);
  std::vector<DocumentRecord> records;
  for (const auto& id : ids) {
    if (auto record = find_document(db, id); record && record->project_id == link.project_id)
      records.push_back(std::move(*record));
  }
  return records;
}

// The link's documents among `ids`: an id the link does not hold is refused whole (404), never served.
std::vector<DocumentRecord> requested_documents(Connection& db, const Link& link, const std::vector<std::string>& ids) {
  auto held = link_documents(db, link);
  std::vector<DocumentRecord> chosen;
  for (const auto& id : ids) {
    const auto it = std::find_if(held.begin(), held.end(), [&](const DocumentRecord& r) { return r.id == id; });
    if (it == held.end()) throw HttpError(404, "Document not found");
    // Copied rather than moved, so that an id given twice would still find a whole record in held.
    chosen.push_back(*it);
  }
  return chosen;
}

void create_link(Request& request) {
  const auto& project = request.project();
  const auto body = request.json();
  const auto days = body.require_integer("expirationDays");
  if (days != 7 && days != 30) throw HttpError(400, "Invalid field: expirationDays", "A link lasts 7 or 30 days");
  const auto ids = document_ids(body, kMaximumLinkDocuments);
  auto& db = request.db();
  Transaction transaction(db);
  // A document of another project gets the same 404 as an unknown one, and one such id refuses the
  // whole link before anything is written.
  for (const auto& id : ids) {
    const auto record = find_document(db, id);
    if (!record || record->project_id != project.id) throw HttpError(404, "Document not found");
  }
  // The token must have the form plausible_token accepts, or use_link would answer 404 for a fresh
  // link.
  const auto token = random_hex(32);
  const auto link_id = random_uuid();
  // A day is 86,400 seconds, so 7 days add 604,800.
  const auto expires_at = iso_utc(system_now() + days * 86'400);
  db.run(
      "INSERT INTO document_public_links (id, token_digest, organisation_id, project_id, created_by, expires_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      link_id, token_digest(token), project.organisation_id, project.id, request.user().user.id, expires_at);
  std::int64_t position = 0;
  for (const auto& id : ids) {
    db.run("INSERT INTO document_public_link_documents (link_id, document_id, position) VALUES (?1, ?2, ?3)", link_id,
           id, position++);
  }
  transaction.commit();
  reply_success(request.response(), {{"data", {{"token", token}, {"expiresAt", expires_at}}}});
}

void public_page(Request& request) {
  auto& db = request.db();
  const auto token = request.param("token");
  const auto link = use_link(db, token);
  json documents = json::array();
  for (const auto& record : link_documents(db, link)) {
    documents.push_back({{"id", record.id},
                         {"documentNumber", record.number},
                         {"title", record.title},
                         {"fileName", record.file_name},
                         {"revision", record.revision},
                         {"revisionDate", optional_json(record.revision_date)},
                         {"contentType", record.content_type},
                         {"contentLength", record.size}});
  }
  reply_success(request.response(),
                {{"token", token},
                 {"link",
                  {{"projectName", link.project_name},
                   {"organisationName", link.organisation_name},
                   {"expiresAt", link.expires_at},
                   {"accessCount", link.access_count}}},
                 {"createdBy",
                  {{"firstName", optional_json(link.creator_first_name)},
                   {"lastName", optional_json(link.creator_last_name)}}},
                 {"documents", std::move(documents)}});
}

// use_link commits its count before the document is looked up, so a download that then ends in 404
// still counts as an access.
void public_download(Request& request) {
  const auto token = request.query("token").value_or("");
  const auto document_id = request.query("documentId").value_or("");
  auto& db = request.db();
  const auto link = use_link(db, token);
  const auto records = requested_documents(db, link, {document_id});
  // requested_documents returns one record per id or throws, so front() exists for the single id
  // passed in.
  const auto& record = records.front();
  const auto path = request.exchange.state.objects.find(record.key);
  if (!path) throw HttpError(404, "File not found");
  send_download(request.response(), *path, record.content_type, record.file_name, false);
}

}  // namespace

// With foreign keys enforced, deleting a project or organisation removes its links, and deleting a
// document takes it out of the links that held it. Deleting the creator only clears created_by.
void create_public_link_tables(Connection& db) {
  db.exec(R"sql(
CREATE TABLE document_public_links (
  id TEXT PRIMARY KEY,
  token_digest TEXT NOT NULL UNIQUE,
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  created_by TEXT REFERENCES users (id) ON DELETE SET NULL,
  expires_at TEXT NOT NULL,
  access_count INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE TABLE document_public_link_documents (
  link_id TEXT NOT NULL REFERENCES document_public_links (id) ON DELETE CASCADE,
  document_id TEXT NOT NULL REFERENCES stored_documents (id) ON DELETE CASCADE,
  position INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (link_id, document_id)
);
)sql");
}

// The whole archive counts as one access, however many documents it holds.
void public_zip(Request& request, const JsonBody& body) {
  auto& db = request.db();
  const auto link = use_link(db, body.require_string("token", 200));
  const auto records = requested_documents(db, link, document_ids(body, kMaximumLinkDocuments));
  send_zip(request, records, link.project_name + "-documents.zip");
}

// The two public routes name no permission: the token check in use_link is what guards them.
void declare_public_link_routes(RouteTable& routes) {
  routes.add({.method = "POST", .path = "/api/documents/public-link", .scope = Scope::Project,
              .permission = "can_view_documents", .writes = true, .organisation_id = IdSource::body("organisationId"),
              .project_id = IdSource::body("projectId"), .handler = create_link});
  routes.add({.method = "GET", .path = "/api/public/documents/{token}", .scope = Scope::Public, .handler = public_page});
  routes.add({.method = "GET", .path = "/api/files/download", .scope = Scope::Public, .handler = public_download});
}

}  // namespace mavoli::service::tools::documents
