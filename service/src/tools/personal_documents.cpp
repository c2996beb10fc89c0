// A person's own store of licences, qualifications and certificates: the records of files the person put in
// their own storage area under "personal-documents/<their id>/", listed, recorded and deleted by them only.

#include "core/file_store.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/log_line.hpp"
#include "core/module.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/stored_objects.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::personal_documents {
namespace {

using nlohmann::json;

// Keeps each user's document records in one table and ties them to files already in storage.
// Recording checks the key against the caller's prefix and the stored object's uploader before
// inserting a row; deleting removes the row and, where the object is still the caller's, its
// storage entry and then the file. The user id comes from the signed-in user in each handler,
// never from the request's own data. Database changes are committed before a file is touched.
void create_personal_documents(Connection& db) {
  // The category list in the CHECK must stay equal to kCategories, or a value that passes
  // validation would fail at the insert. UNIQUE on file_key backs the duplicate test in
  // record_document. The default created_at is UTC in a fixed-width form with milliseconds, so
  // sorting it as text sorts it by time.
  db.exec(R"sql(
CREATE TABLE personal_documents (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  file_key TEXT NOT NULL UNIQUE,
  file_name TEXT NOT NULL,
  display_name TEXT NOT NULL,
  file_size INTEGER NOT NULL CHECK (file_size >= 0),
  mime_type TEXT NOT NULL,
  category TEXT NOT NULL CHECK (category IN ('license', 'qualification', 'certificate', 'other')),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX personal_documents_by_user ON personal_documents (user_id);
)sql");
}

const Migration kMigrations[] = {{1, "personal_documents", create_personal_documents}};

const std::vector<std::string_view> kCategories = {"license", "qualification", "certificate", "other"};

// The closing slash is part of the protection: the prefix for id "12" is "personal-documents/12/",
// which does not match a key under "personal-documents/123/".
std::string own_prefix(const std::string& user_id) {
  return "personal-documents/" + user_id + "/";
}

// Reads columns by position, so the row must come from a query that selects kColumns in its
// present order. A column added in the middle shifts the indexes here.
json document_json(Statement& row) {
  return {{"id", row.text(0)},          {"fileKey", row.text(1)},  {"fileName", row.text(2)},
          {"displayName", row.text(3)}, {"fileSize", row.integer(4)}, {"mimeType", row.text(5)},
          {"category", row.text(6)},    {"createdAt", row.text(7)}, {"url", storage_url(row.text(1))}};
}

constexpr const char* kColumns =
    "id, file_key, file_name, display_name, file_size, mime_type, category, created_at";

void list_documents(Request& request) {
  const auto& user_id = request.user().user.id;
  // Newest first, with id settling ties so that documents recorded in the same millisecond keep a
  // steady order.
  auto rows = request.db().prepare(std::string("SELECT ") + kColumns +
                                   " FROM personal_documents WHERE user_id = ?1 ORDER BY created_at DESC, id");
  rows.bind_all(user_id);
  json documents = json::array();
  while (rows.step()) documents.push_back(document_json(rows));
  reply_success(request.response(), {{"documents", documents}, {"userId", user_id}});
}

// Records a file the caller stored in their own area: the key must lie directly under the caller's own
// prefix and the stored file must be the caller's own, so nobody records (and later deletes) another's file.
void record_document(Request& request) {
  const auto& user_id = request.user().user.id;
  const auto body = request.json();
  const auto key = body.require_string("fileKey", 512);
  const auto prefix = own_prefix(user_id);
  // For user u1, "personal-documents/u1/a.pdf" passes. "personal-documents/u1/old/a.pdf" is
  // refused for the slash after the prefix, and "personal-documents/u1/" for naming no file.
  if (!key.starts_with(prefix) || key.find('/', prefix.size()) != std::string::npos || key.size() == prefix.size() ||
      !FileStore::is_valid_key(key)) {
    throw HttpError(403, "Personal documents must be stored under your own folder");
  }
  const auto file_name = body.require_string("fileName", 255);
  const auto display_name = body.require_string("displayName", 255);
  const auto file_size = body.require_integer("fileSize");
  const auto mime_type = body.optional_string("mimeType", 255).value_or("application/octet-stream");
  const auto category = body.require_enum("category", kCategories);
  if (file_name.empty()) throw HttpError(400, "File name is required");
  if (file_size < 0) throw HttpError(400, "Invalid file size");

  auto& db = request.db();
  Transaction transaction(db);
  const auto stored = find_stored_object(db, key);
  // A missing object, another person's upload and a file belonging to an organisation get the same
  // 404, so the answer does not tell the caller which it was.
  if (!stored || stored->uploader_id != user_id || stored->organisation_id)
    throw HttpError(404, "No such file in your storage");
  const auto id = random_uuid();
  auto existing = db.prepare("SELECT 1 FROM personal_documents WHERE file_key = ?1");
  existing.bind_all(key);
  if (existing.step()) throw HttpError(409, "This file is already recorded");
  // The size saved is the one storage holds, not the fileSize the caller stated, which is merely
  // checked for being present and not negative. An empty display name falls back to the file name,
  // and an empty MIME type to the same default as an absent one.
  db.prepare(
        "INSERT INTO personal_documents (id, user_id, file_key, file_name, display_name, file_size, mime_type, "
        "category) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bind_all(id, user_id, key, file_name, display_name.empty() ? file_name : display_name,
                static_cast<std::int64_t>(stored->size), mime_type.empty() ? "application/octet-stream" : mime_type,
                category)
      .run();
  // The row is read back because created_at is filled in by the database and the reply includes
  // it.
  auto row = db.prepare(std::string("SELECT ") + kColumns + " FROM personal_documents WHERE id = ?1");
  row.bind_all(id);
  row.step();
  auto document = document_json(row);
  transaction.commit();
  reply_success(request.response(), {{"document", document}}, 201);
}

void delete_document(Request& request) {
  auto& exchange = request.exchange;
  const auto& user_id = request.user().user.id;
  const auto id = request.param("id");
  auto& db = request.db();
  std::optional<std::string> file_to_remove;
  {
    Transaction transaction(db);
    // Matching on user_id as well makes another person's document look the same as one that does
    // not exist.
    auto row = db.prepare("SELECT file_key FROM personal_documents WHERE id = ?1 AND user_id = ?2");
    row.bind_all(id, user_id);
    if (!row.step()) throw HttpError(404, "Document not found");
    const auto key = row.text(0);
    db.prepare("DELETE FROM personal_documents WHERE id = ?1").bind_all(id).run();
    // If the storage entry is gone or has another uploader, the record is still deleted but the
    // file is left alone.
    if (const auto stored = find_stored_object(db, key); stored && stored->uploader_id == user_id) {
      forget_stored_object(db, key);
      file_to_remove = key;
    }
    transaction.commit();
  }
  // The file goes after the commit because a removal cannot be rolled back. If it fails, the
  // record is already gone, so the failure is logged and the caller still gets a success reply.
  if (file_to_remove) {
    if (auto removed = exchange.state.objects.remove(*file_to_remove); !removed)
      log_line("personal_documents", "could not delete a personal document's file: " + removed.error().message);
  }
  reply_success(exchange.response);
}

void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/settings/account/personal-documents", .handler = list_documents});
  routes.add({.method = "POST", .path = "/api/settings/account/personal-documents", .writes = true,
              .handler = record_document});
  routes.add({.method = "DELETE", .path = "/api/settings/account/personal-documents/{id}", .writes = true,
              .handler = delete_document});
}

const ModuleRegistration registered{{.name = "personal_documents",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes}};

}  // namespace
}  // namespace mavoli::service::tools::personal_documents
