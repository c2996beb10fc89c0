// Document upload: what the upload page and the temporary documents page need beyond the register itself.
// Files are stored through the file routes and get a provisional (unregistered) register entry; here their
// metadata is saved from the grid (a cleared cell clears its field) or in bulk (an empty field keeps its
// value), read from the PDF's title block, and the entries are parked as temporary documents, which only the
// uploader's own organisations see, until they are registered.
//
// Reading a title block answers as a stream: a space per step (opening the file, each page read) and then the
// JSON answer, so a client that gives up closes the connection and the reading stops there, changing nothing.

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/log_line.hpp"
#include "core/module.hpp"
#include "core/service_state.hpp"
#include "core/stored_documents.hpp"
#include "core/tool_template_entries.hpp"
#include "tools/documents/document_changes.hpp"
#include "tools/documents/document_records.hpp"
#include "tools/documents/title_block.hpp"
#include "tools/documents/upload_fixtures.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::document_upload {
namespace {

using nlohmann::json;
using namespace documents;
namespace fs = std::filesystem;

// Reading stops after this many pages: title blocks repeat on every sheet, and a report names itself early.
constexpr int kPagesRead = 3;
// Each step of a reading is paced so the page can show it working (and a cancel has a moment to land).
constexpr auto kStepPause = std::chrono::milliseconds(250);

void create_temporary_table(Connection& db) {
  db.exec(R"sql(
-- Entries parked as temporary documents (still unregistered): shown on the temporary documents page to the
-- uploader's organisations. Registering the entry ends its stay; the row goes with the document.
CREATE TABLE document_temporary (
  document_id TEXT PRIMARY KEY REFERENCES stored_documents (id) ON DELETE CASCADE,
  parked_by TEXT REFERENCES users (id) ON DELETE SET NULL,
  parked_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
)sql");
}

const Migration kMigrations[] = {{1, "document_temporary", create_temporary_table}};

std::string plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// --- page data ----------------------------------------------------------------------------------------------

void upload_page(Request& request) {
  const auto& project = request.project();
  auto& db = request.db();
  const bool writable = !project.archived_at;
  reply_success(request.response(),
                {{"hasDocumentSettings", has_document_settings(db, project.id)},
                 {"hasOrgTemplates", organisation_has_templates(db, project.organisation_id, "documents")},
                 {"canUpload", writable && project.permissions.has("can_upload_documents")},
                 {"canRegister", writable && project.permissions.has("can_register_documents")}});
}

// The project's temporary documents that the caller's organisations parked (their creator belongs to an
// organisation the caller belongs to), oldest first.
std::vector<DocumentRecord> temporary_documents(Connection& db, const std::string& project_id,
                                                const std::string& user_id) {
  const auto ids = db.rows(
      "SELECT d.document_id FROM document_register d JOIN document_temporary t ON t.document_id = d.document_id "
      "WHERE d.project_id = ?1 AND d.registered = 0 AND EXISTS ("
      "  SELECT 1 FROM organisation_members mine JOIN organisation_members theirs "
      "  ON theirs.organisation_id = mine.organisation_id WHERE mine.user_id = ?2 AND theirs.user_id = d.created_by) "
      "ORDER BY d.created_at, d.rowid",
      [](Statement& row) { return row.text(0); }, project_id, user_id);
  std::vector<DocumentRecord> records;
  for (const auto& id : ids) {
    if (auto record = find_document(db, id)) records.push_back(std::move(*record));
  }
  return records;
}

void temporary_page(Request& request) {
  const auto& project = request.project();
  auto& db = request.db();
  Transaction snapshot(db, Transaction::Kind::Deferred);
  const auto records = temporary_documents(db, project.id, request.user().user.id);
  json rows = json::array();
  json history = json::object();
  for (const auto& record : records) {
    auto row = register_row_json(record, false);
    row["key"] = record.key;
    rows.push_back(std::move(row));
    if (record.number.empty() || history.contains(record.number)) continue;
    // The number's registered revisions and this entry: what the revision popover lists.
    json revisions = json::array();
    for (const auto& entry : documents_of_number(db, project.id, record.number)) {
      if (!entry.registered && entry.id != record.id) continue;
      revisions.push_back({{"documentId", entry.id},
                           {"revision", entry.revision},
                           {"revisionDate", optional_json(entry.revision_date)},
                           {"dateCreated", entry.created_at},
                           {"status", entry.status_name.value_or("")},
                           {"obsolete", entry.obsolete ? 1 : 0},
                           {"hasMail", entry.has_mail}});
    }
    history[record.number] = std::move(revisions);
  }
  const auto statuses = project_choice_entries(db, project.organisation_id, project.id, "document_statuses");
  const bool settings = has_document_settings(db, project.id);
  snapshot.commit();
  const bool writable = !project.archived_at;
  reply_success(request.response(),
                {{"data", std::move(rows)},
                 {"documentStatuses", statuses},
                 {"revisionHistory", std::move(history)},
                 {"hasDocumentSettings", settings},
                 {"canUpload", writable && project.permissions.has("can_upload_documents")},
                 {"canRegister", writable && project.permissions.has("can_register_documents")},
                 {"canDelete", writable && project.permissions.has("can_delete_documents")}});
}

// --- saving metadata ----------------------------------------------------------------------------------------

// The grid's rows: a list of {id, fields...}, or {documents: [...]}. Only the fields present change, and a
// present empty field is cleared. Each row is saved on its own: one row's failure leaves the others saved.
void save_grid(Request& request) {
  json rows;
  const auto body = request.exchange.body();
  if (const auto first = body.find_first_not_of(" \t\r\n"); first != std::string_view::npos && body[first] == '[') {
    // The same checks as a JSON object body: the media type first, then the list itself.
    if (request.exchange.request.get_header_value("Content-Type").rfind("application/json", 0) != 0)
      throw HttpError(415, "Content-Type must be application/json");
    rows = json::parse(body, nullptr, false);
    if (rows.is_discarded()) throw HttpError(400, "Malformed JSON");
  } else {
    rows = request.json().require_array("documents");
  }
  if (!rows.is_array() || rows.empty()) throw HttpError(400, "No documents to save");
  if (rows.size() > 1000) throw HttpError(400, "Too many documents");

  auto& db = request.db();
  json failed_ids = json::array();
  json errors = json::object();
  std::size_t saved = 0;
  for (const auto& row : rows) {
    const std::string id = row.is_object() && row.contains("id") && row["id"].is_string() ? row["id"].get<std::string>() : "";
    try {
      if (id.empty() || id.size() > 64) throw HttpError(400, "Missing field: id");
      Transaction transaction(db);
      const auto reached = reach_document(request, id, "can_upload_documents", true);
      const auto changes = read_document_changes(db, *reached.project, row, EmptyField::Clears);
      apply_document_changes(db, id, reached.record.registered, changes);
      transaction.commit();
      ++saved;
    } catch (const HttpError& error) {
      failed_ids.push_back(id);
      errors[id.empty() ? "(no id)" : id] = error.message().value_or(error.error());
    }
  }
  json details = {{"failed", failed_ids.size()}, {"failedIds", failed_ids}, {"errors", errors}};
  if (saved == 0) {
    reply_json(request.response(), 422,
               {{"success", false}, {"type", "error"}, {"error", "Failed to save changes"},
                {"message", "Failed to save changes"}, {"details", std::move(details)}});
    return;
  }
  const bool all = failed_ids.empty();
  reply_success(request.response(),
                {{"type", all ? "success" : "partial"},
                 {"message", all ? "Saved " + plural(saved, "document")
                                 : "Saved " + std::to_string(saved) + " of " + plural(rows.size(), "document")},
                 {"details", std::move(details)}});
}

// The same changes to every listed document, all or none; an empty field keeps each document's value.
void bulk_update(Request& request) {
  const auto body = request.json();
  const auto ids = document_ids(body);
  auto& db = request.db();
  Transaction transaction(db);
  std::vector<ReachedDocument> reached;
  for (const auto& id : ids) reached.push_back(reach_document(request, id, "can_upload_documents", true));
  auto fields = body.json();
  fields.erase("documentNumber");  // numbers are never shared between documents
  for (const auto& document : reached) {
    const auto changes = read_document_changes(db, *document.project, fields, EmptyField::Unchanged);
    apply_document_changes(db, document.record.id, document.record.registered, changes);
  }
  transaction.commit();
  reply_success(request.response(), {{"type", "success"}, {"message", "Updated " + plural(ids.size(), "document")}});
}

// The choice fields the page picked after reading a title block: typeId, disciplineId, statusId.
void update_fields(Request& request) {
  const auto body = request.json();
  auto fields = json::object();
  for (const char* field : {"typeId", "disciplineId", "statusId"}) {
    if (body.json().contains(field)) fields[field] = body.json()[field];
  }
  auto& db = request.db();
  Transaction transaction(db);
  const auto reached = reach_document(request, request.param("documentId"), "can_upload_documents", true);
  const auto changes = read_document_changes(db, *reached.project, fields, EmptyField::Clears);
  apply_document_changes(db, reached.record.id, reached.record.registered, changes);
  transaction.commit();
  reply_success(request.response(), {{"message", "Document fields updated"}});
}

void park_documents(Request& request) {
  const auto ids = document_ids(request.json());
  auto& db = request.db();
  Transaction transaction(db);
  for (const auto& id : ids) {
    const auto reached = reach_document(request, id, "can_upload_documents", true);
    if (reached.record.registered)
      throw HttpError(409, "Document already registered",
                      "\"" + reached.record.file_name + "\" is already in the register");
    db.run("INSERT INTO document_temporary (document_id, parked_by) VALUES (?1, ?2) "
           "ON CONFLICT (document_id) DO NOTHING",
           id, request.user().user.id);
  }
  transaction.commit();
  reply_success(request.response(),
                {{"type", "success"}, {"message", plural(ids.size(), "document") + " saved in temporary files"}});
}

// --- reading a title block ----------------------------------------------------------------------------------

ExtractionPatterns patterns_of(Request& request) {
  ExtractionPatterns patterns;
  const auto text = request.exchange.body();
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return patterns;
  const auto body = request.json();
  const auto given = body.optional_nested("patterns");
  if (!given) return patterns;
  const auto field = [&](const char* name) { return given->optional_string(name, 200).value_or(""); };
  patterns.number_example = field("documentNumberExample");
  patterns.number_format = field("documentNumberFormat");
  patterns.revision_example = field("revisionExample");
  patterns.revision_format = field("revisionFormat");
  patterns.date_format = field("dateFormat");
  patterns.discipline = field("discipline");
  patterns.document_type = field("documentType");
  return patterns;
}

// What the reading found, written to the entry: the texts it read (only those found) and, when the number
// is already in the register, the newest registered revision's discipline, type and status. The answer.
json record_extraction(Connection& db, const std::string& document_id, const std::string& project_id,
                       const TitleBlockFields& found, int pages_read) {
  Transaction transaction(db);
  const auto current = find_document(db, document_id);
  if (!current) throw HttpError(404, "Document not found");
  std::optional<DocumentRecord> matched;
  if (!found.number.empty()) {
    for (auto& entry : documents_of_number(db, project_id, found.number)) {
      if (entry.registered && entry.id != document_id) matched = std::move(entry);
    }
  }
  const auto set = [&](const char* column, const std::string& value) {
    if (!value.empty())
      db.run(std::string("UPDATE document_register SET ") + column + " = ?2 WHERE document_id = ?1", document_id,
             value);
  };
  set("document_number", found.number);
  set("title", found.title);
  set("revision", found.revision);
  if (!found.date_iso.empty()) set("revision_date", found.date_iso + "T00:00:00.000Z");
  if (matched) {
    db.run("UPDATE document_register SET discipline_id = ?2, type_id = ?3, status_id = ?4 WHERE document_id = ?1",
           document_id, matched->discipline_id, matched->type_id, matched->status_id);
  }
  db.run("UPDATE document_register SET modified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE document_id = ?1",
         document_id);
  transaction.commit();
  return {{"success", true},
          {"data",
           {{"documentNumber", found.number},
            {"title", found.title},
            {"revision", found.revision},
            {"revisionDate", found.date_text},
            {"revisionDateIso", found.date_iso.empty() ? json(nullptr) : json(found.date_iso)},
            {"discipline", found.discipline},
            {"type", found.type},
            {"status", found.status},
            {"pagesRead", pages_read}}},
          {"matchedExisting", matched.has_value()},
          {"matchedDocumentNumber", matched ? json(matched->number) : json(nullptr)},
          {"matchedRevision", matched ? json(matched->revision) : json(nullptr)}};
}

void process_document(Request& request) {
  const auto reached = reach_document(request, request.param("documentId"), "can_upload_documents", true);
  if (!is_pdf(reached.record))
    throw HttpError(422, "Not a PDF", "Only PDF documents can be read for their title block");
  const auto patterns = patterns_of(request);
  const auto path = request.exchange.state.objects.find(reached.record.key);
  if (!path) throw HttpError(404, "File not found");
  auto pdf = PdfText::open(*path);
  if (!pdf) throw HttpError(422, "Unreadable PDF", "The file could not be read as a PDF");

  // The reading runs as the answer is sent; everything it needs is taken by value (the request is gone by
  // then) and it borrows its own database connection for the final write.
  auto reader = std::make_shared<PdfText>(std::move(*pdf));
  auto& state = request.exchange.state;
  const std::string document_id = reached.record.id;
  const std::string project_id = reached.record.project_id;
  request.response().status = 200;
  request.response().set_header("Cache-Control", "no-store");
  // Not "application/json" itself: the server would compress that, holding the progress back.
  request.response().set_chunked_content_provider(
      "application/json; charset=utf-8",
      [reader, patterns, document_id, project_id, &state](std::size_t, httplib::DataSink& sink) {
        // A step is written, then paced: a closed connection fails a later write and ends the reading.
        const auto step = [&] {
          if (!sink.write(" ", 1)) return false;
          std::this_thread::sleep_for(kStepPause);
          return true;
        };
        if (!step()) return false;
        std::vector<std::string> pages;
        const int count = std::min(reader->page_count(), kPagesRead);
        for (int i = 0; i < count; ++i) {
          pages.push_back(reader->page_text(i));
          if (!step()) {
            log_line("documents", "title block reading of " + document_id + " cancelled");
            return false;
          }
        }
        const auto found = read_title_block(pages, patterns, reader->metadata_title());
        if (!step()) return false;  // the last chance to stop before anything is written
        json answer;
        try {
          auto db = state.database.acquire();
          answer = record_extraction(*db, document_id, project_id, found, count);
        } catch (const HttpError& error) {
          answer = {{"success", false}, {"error", error.error()}, {"message", error.message().value_or(error.error())}};
        } catch (const std::exception& error) {
          log_line("documents", std::string("title block reading failed: ") + error.what());
          answer = {{"success", false}, {"error", "Failed to process document"}};
        }
        const auto text = answer.dump();
        if (!sink.write(text.data(), text.size())) return false;
        sink.done();
        return true;
      });
}

// --- development ----------------------------------------------------------------------------------------------

// Writes the upload test files into the data folder's "dev-fixtures/upload" (the service's own machine) and
// names them, for choosing them in the page by hand or from the end-to-end tests.
void write_fixtures(Request& request) {
  const auto folder = request.exchange.state.objects.root().parent_path() / "dev-fixtures" / "upload";
  std::vector<std::string> names;
  try {
    names = write_upload_fixtures(folder);
  } catch (const std::exception& error) {
    log_line("documents", std::string("cannot write the upload fixtures: ") + error.what());
    throw HttpError(500, "Cannot write the upload fixtures");
  }
  reply_success(request.response(), {{"folder", fs::absolute(folder).string()}, {"files", names}});
}

void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/documents/upload",
              .scope = Scope::Project, .permission = "can_view_documents", .handler = upload_page});
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/documents/temp",
              .scope = Scope::Project, .permission = "can_view_documents", .handler = temporary_page});
  routes.add({.method = "POST", .path = "/api/documents/register-gridview", .writes = true, .handler = save_grid});
  routes.add({.method = "POST", .path = "/api/documents/bulk-update", .writes = true, .handler = bulk_update});
  routes.add({.method = "POST", .path = "/api/documents/temp-status", .writes = true, .handler = park_documents});
  routes.add({.method = "POST", .path = "/api/documents/{documentId}/process", .writes = true,
              .handler = process_document});
  routes.add({.method = "PATCH", .path = "/api/documents/{documentId}/update-fields", .writes = true,
              .handler = update_fields});
  routes.add({.method = "POST", .path = "/api/dev/documents/upload-fixtures", .development = true,
              .handler = write_fixtures});
}

const ModuleRegistration registered{{.name = "document_upload",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes}};

}  // namespace
}  // namespace mavoli::service::tools::document_upload
