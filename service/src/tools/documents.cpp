// The document register: a project's controlled documents and drawings. Each register entry describes one
// stored document (the file, recorded by the file-storage module) and shares its id; a new revision is a new
// entry with the same number, and the newest entry of a number is its current revision. From here the
// interface lists the register (current revisions, or the whole history), edits and registers entries, marks
// them obsolete, deletes those never sent in mail (file and entry as one unit), downloads files one by one,
// as one ZIP or as one combined PDF, and shares them through expiring public links.
//
// Who may do what, in the document's project: read with `can_view_documents`; create and edit entries with
// `can_upload_documents`; register and mark obsolete with `can_register_documents`; delete with
// `can_delete_documents`. Changes are refused on an archived project. A document the caller cannot reach is
// answered as not found.

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "core/calendar_dates.hpp"
#include "core/clock.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/random_values.hpp"
#include "core/stored_documents.hpp"
#include "core/tool_template_entries.hpp"
#include "core/stored_file_response.hpp"
#include "tools/documents/document_files.hpp"
#include "tools/annotations/annotation_records.hpp"
#include "tools/documents/document_lists.hpp"
#include "tools/documents/document_view.hpp"
#include "tools/documents/document_records.hpp"
#include "tools/documents/bench_documents.hpp"
#include "tools/documents/bench_viewer.hpp"
#include "tools/documents/public_links.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::documents {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Thumbnails are cached under the document id alone, so a change of this value affects only
// pictures drawn afterwards; those already in the cache folder are served at their old size until
// they are removed.
constexpr int kThumbnailPixels = 360;

// The index on number is deliberately not unique, since the revisions of a document share one
// number and unregistered entries may have an empty one. Deleting a stored document takes its
// entry and its mail rows with it, while deleting a list entry, user or author organisation only
// empties the column that named it.
void create_register_tables(Connection& db) {
  db.exec(R"sql(
-- One register entry per stored document (same id). Revisions of a document are entries with the same number.
CREATE TABLE document_register (
  document_id TEXT PRIMARY KEY REFERENCES stored_documents (id) ON DELETE CASCADE,
  organisation_id TEXT NOT NULL REFERENCES organisations (id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  document_number TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  revision TEXT NOT NULL DEFAULT '',
  revision_date TEXT,
  type_id TEXT REFERENCES tool_template_entries (id) ON DELETE SET NULL,
  status_id TEXT REFERENCES tool_template_entries (id) ON DELETE SET NULL,
  discipline_id TEXT REFERENCES tool_template_entries (id) ON DELETE SET NULL,
  notes TEXT NOT NULL DEFAULT '',
  author_organisation_id TEXT REFERENCES organisations (id) ON DELETE SET NULL,
  registered INTEGER NOT NULL DEFAULT 1 CHECK (registered IN (0, 1)),
  obsolete INTEGER NOT NULL DEFAULT 0 CHECK (obsolete IN (0, 1)),
  created_by TEXT REFERENCES users (id) ON DELETE SET NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  modified_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX document_register_by_number ON document_register (project_id, document_number);

-- The mail items a document was sent in; the mail tool fills it when a transmittal is sent. A document sent
-- in mail is never deleted from the register.
CREATE TABLE document_mail_items (
  document_id TEXT NOT NULL REFERENCES stored_documents (id) ON DELETE CASCADE,
  mail_item_id TEXT NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  PRIMARY KEY (document_id, mail_item_id)
);
)sql");
}

const Migration kMigrations[] = {{1, "document_register", create_register_tables},
                                 {2, "document_public_links", create_public_link_tables}};

std::string now_text() {
  return iso_utc(system_now());
}

// --- reading ----------------------------------------------------------------------------------------------

void register_page(Request& request) {
  const auto& project = request.project();
  auto& db = request.db();
  // One deferred transaction spans all the reads, so the entries, the status list and the two
  // flags describe the same state of the database even if someone saves a revision meanwhile.
  Transaction snapshot(db, Transaction::Kind::Deferred);
  const auto records = registered_documents(db, project.id);
  // The result is read by position, `older[i]` belonging to `records[i]`, so the records must not
  // be filtered or reordered between this call and the loop.
  const auto older = older_revisions(records);
  json current = json::array();
  json all = json::array();
  json history = json::object();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& record = records[i];
    auto row = register_row_json(record, older[i]);
    // An entry must pass both tests to be listed as current. With two entries flagged older and
    // not older, and the second one obsolete, `data` gets neither and `allDocuments` gets both.
    // The row is copied here because the next line moves it away.
    if (!older[i] && !record.obsolete) current.push_back(row);
    all.push_back(std::move(row));
    // Entries without a number are left out of the history; under the key "" they would look like
    // revisions of one document.
    if (!record.number.empty()) {
      history[record.number].push_back({{"documentId", record.id},
                                        {"revision", record.revision},
                                        {"revisionDate", optional_json(record.revision_date)},
                                        {"dateCreated", record.created_at},
                                        {"status", record.status_name.value_or("")},
                                        {"obsolete", record.obsolete ? 1 : 0},
                                        {"hasMail", record.has_mail}});
    }
  }
  const auto statuses = project_choice_entries(db, project.organisation_id, project.id, "document_statuses");
  const bool settings = has_document_settings(db, project.id);
  const bool organisation_lists = organisation_has_templates(db, project.organisation_id, "documents");
  snapshot.commit();
  // Each of the three rights in the answer needs the permission and a project that is not
  // archived, so in an archived project all three are false whatever the caller's permissions.
  const bool writable = !project.archived_at;
  reply_success(request.response(),
                {{"documents", {{"data", std::move(current)}, {"allDocuments", std::move(all)}}},
                 {"documentStatuses", statuses},
                 {"revisionHistory", std::move(history)},
                 {"hasDocumentSettings", settings},
                 {"hasOrgTemplates", organisation_lists},
                 {"projectName", project.name},
                 {"canUpload", writable && project.permissions.has("can_upload_documents")},
                 {"canRegister", writable && project.permissions.has("can_register_documents")},
                 {"canDelete", writable && project.permissions.has("can_delete_documents")}});
}

// The page of one document (with `success`, which the interface's page loader needs): its own record, every entry of its number, and the mail and submittals that
// refer to it (none until those tools keep records).
void document_page(Request& request) {
  const auto& project = request.project();
  auto& db = request.db();
  Transaction snapshot(db, Transaction::Kind::Deferred);
  const auto record = find_document(db, request.param("documentId"));
  // The route has checked the permission for the project in the path only. Without the comparison,
  // a document of another project could be read by putting its id behind a project the caller may
  // view.
  if (!record || record->project_id != project.id) throw HttpError(404, "Document not found");
  json revisions = json::array();
  // An empty number is not shared by anything, so the document is then listed as its own single
  // revision instead of being joined with the project's other unnumbered entries.
  const auto same_number = record->number.empty() ? std::vector<DocumentRecord>{*record}
                                                  : documents_of_number(db, project.id, record->number);
  for (const auto& entry : same_number) {
    auto revision = document_page_json(entry);
    revision["id"] = entry.id;
    revision["hasMail"] = entry.has_mail;
    revisions.push_back(std::move(revision));
  }
  snapshot.commit();
  // The interface's loader takes only answers that say `success`.
  auto page = json{{"success", true}};
  page["document"] = document_page_json(*record);
  page["document"]["hasMail"] = record->has_mail;
  page["revisions"] = std::move(revisions);
  page["mailReferences"] = json::array();
  page["submittalReferences"] = json::array();
  page["canViewSubmittals"] = project.permissions.has("can_view_submittals");
  page["canUpload"] = !project.archived_at && project.permissions.has("can_upload_documents");
  reply_json(request.response(), 200, page);
}

// The path holds just a document id, so `reach_document` finds the entry and checks the permission
// in that entry's project. Its last argument is false in the handlers that only read and true in
// those that change something.
void document_details(Request& request) {
  const auto reached = reach_document(request, request.param("id"), "can_view_documents", false);
  reply_data(request.response(), editable_json(reached.record));
}

// --- metadata -----------------------------------------------------------------------------------------------

struct Metadata {
  // The plain strings go to columns that refuse NULL, so an absent value is stored as "". The
  // optional fields go to nullable columns, where no value is stored as NULL.
  std::string number, title, revision, notes;
  std::optional<std::string> revision_date, type_id, status_id, discipline_id, author_organisation_id;
};

// An id field: "" or null is none; anything else must be an entry of `list` usable in the project.
std::optional<std::string> list_entry(Connection& db, const ProjectAccess& project, const JsonBody& body,
                                      std::string_view field, std::string_view list) {
  auto id = body.optional_string(field, 64);
  if (!id || id->empty()) return std::nullopt;
  // The foreign key accepts any row of `tool_template_entries`, so this check is what keeps a
  // document type from being saved as a status, or an entry of another project's list from being
  // used here.
  if (!is_project_entry(db, project, list, *id)) throw HttpError(400, "Invalid field: " + std::string(field));
  return id;
}

// A missing field reads as empty or none, not as unchanged. A save whose body holds only `id` and
// `documentNumber` therefore clears the title, revision, date, notes and list choices. Both
// callers run this inside their transaction, so the list checks and the write that follows belong
// together.
Metadata read_metadata(Connection& db, const ProjectAccess& project, const JsonBody& body) {
  Metadata m;
  m.number = body.optional_string("documentNumber", 200).value_or("");
  m.title = body.optional_string("title", 500).value_or("");
  m.revision = body.optional_string("revision", 50).value_or("");
  m.notes = body.optional_string("notes", 10'000).value_or("");
  if (const auto date = body.optional_string("revisionDate", 64); date && !date->empty()) {
    // A calendar date is taken as the start of that day (UTC); anything else must be an instant with zone.
    const auto parsed = date->size() == 10 ? parse_calendar_date(*date) : parse_instant(*date);
    // The length alone picks the parser: a ten-character text that is no real calendar date is
    // refused here and is not tried as an instant.
    if (!parsed.value) throw HttpError(400, "Invalid field: revisionDate");
    // The 10 characters of YYYY-MM-DD plus the 14 of the suffix give 24, the same shape that the
    // table's `strftime` defaults produce.
    m.revision_date = date->size() == 10 ? *parsed.value + "T00:00:00.000Z" : *parsed.value;
  }
  m.type_id = list_entry(db, project, body, "typeId", "document_types");
  m.status_id = list_entry(db, project, body, "statusId", "document_statuses");
  m.discipline_id = list_entry(db, project, body, "disciplineId", "document_disciplines");
  if (auto author = body.optional_string("authorOrganisationId", 64); author && !author->empty()) {
    // The column's foreign key would take any organisation at all; this narrows it to those that
    // belong to the project.
    if (!is_project_organisation(db, project, *author)) throw HttpError(400, "Invalid field: authorOrganisationId");
    m.author_organisation_id = std::move(author);
  }
  return m;
}

// Replaces all the editable fields of one entry at once. The `registered` and `obsolete` flags are
// left as they are; they have handlers of their own.
void save_metadata(Request& request) {
  const auto body = request.json();
  const auto reached = reach_document(request, body.require_string("id", 64), "can_upload_documents", true);
  auto& db = request.db();
  Transaction transaction(db);
  const auto m = read_metadata(db, *reached.project, body);
  // The table has no constraint for this rule, so it is kept by the code in three places: here, in
  // `create_entry` and in `register_documents`. Unregistered entries may stay without a number.
  if (reached.record.registered && m.number.empty()) throw HttpError(400, "A registered document needs a number");
  // Saving a different number moves the entry into that number's history. Review markups are not
  // carried over by this; only `create_entry` does that.
  db.run(
      "UPDATE document_register SET document_number = ?2, title = ?3, revision = ?4, revision_date = ?5, "
      "type_id = ?6, status_id = ?7, discipline_id = ?8, notes = ?9, author_organisation_id = ?10, "
      "modified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') WHERE document_id = ?1",
      reached.record.id, m.number, m.title, m.revision, m.revision_date, m.type_id, m.status_id, m.discipline_id,
      m.notes, m.author_organisation_id);
  transaction.commit();
  reply_success(request.response(), {{"message", "Document updated successfully"}});
}

// A register entry for a stored file of a project (a new document, or a new revision of a number).
void create_entry(Request& request) {
  const auto body = request.json();
  const auto& context = request.user();
  auto& db = request.db();
  const auto document_id = body.require_string("documentId", 64);
  // There is no register entry to reach yet, so project and permissions are worked out from the
  // stored file instead of through `reach_document`.
  const auto stored = find_stored_document(db, document_id);
  // A file that is unknown, belongs to no project, or belongs to a project the caller has no
  // access to ends up as a null project, and all three get the same 404.
  const auto* project = stored && stored->project_id ? context.project(*stored->project_id) : nullptr;
  if (project == nullptr || project->organisation_id != stored->organisation_id)
    throw HttpError(404, "Document not found");
  // The organisation in the body is optional and serves only as a cross-check; the value inserted
  // below comes from the project.
  if (const auto organisation = body.optional_string("organisationId", 64);
      organisation && *organisation != project->organisation_id)
    throw HttpError(404, "Document not found");
  // Permission and archive state are tested after the 404 cases, so the 403 answers go only to
  // callers who have access to the project and do not reveal a file to others.
  if (!project->permissions.has("can_upload_documents"))
    throw HttpError(403, "Access denied", "You do not have permission to upload documents");
  if (project->archived_at) throw HttpError(403, "Access denied", "The project is archived");
  // A missing value means registered. Only with an explicit 0 can an entry be created without a
  // number.
  const auto registered = body.optional_integer("registered").value_or(1);
  if (registered != 0 && registered != 1) throw HttpError(400, "Invalid field: registered");

  // The checks, the search for the previous revision, the insert and the carried-over markups
  // share one transaction. An exception on the way leaves before the commit, so no entry is kept
  // without its markups.
  Transaction transaction(db);
  const auto m = read_metadata(db, *project, body);
  if (registered == 1 && m.number.empty()) throw HttpError(400, "A registered document needs a number");
  // The primary key would refuse a second entry as well, but as a database error; asking first
  // gives the caller a clear 409.
  if (db.exists("SELECT 1 FROM document_register WHERE document_id = ?1", document_id))
    throw HttpError(409, "This file already has a register entry");
  // A new revision of a number takes over the open review markups of the revision it follows.
  std::optional<DocumentRecord> previous;
  // This search must come before the insert, or the new entry could be found as its own
  // predecessor.
  if (!m.number.empty()) {
    auto same_number = documents_of_number(db, project->id, m.number);
    // Unregistered entries do not count as a predecessor. With A and B registered and C, the
    // latest, unregistered, the list shrinks to A and B and B is taken. Using the last element
    // relies on `documents_of_number` returning the oldest entry first.
    std::erase_if(same_number, [](const DocumentRecord& entry) { return !entry.registered; });
    if (!same_number.empty()) previous = std::move(same_number.back());
  }
  // `obsolete`, `created_at` and `modified_at` are not named, so a new entry starts as not
  // obsolete with both times set by the database.
  db.run(
      "INSERT INTO document_register (document_id, organisation_id, project_id, document_number, title, revision, "
      "revision_date, type_id, status_id, discipline_id, notes, author_organisation_id, registered, created_by) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
      document_id, project->organisation_id, project->id, m.number, m.title, m.revision, m.revision_date, m.type_id,
      m.status_id, m.discipline_id, m.notes, m.author_organisation_id, registered, context.user.id);
  // The label of the earlier revision is passed along with its id, and "-" stands in when that
  // revision has no label. The first entry of a number, or one without a number, has nothing to
  // take over.
  if (previous) {
    annotations::carry_over_annotations(db, previous->id, previous->revision.empty() ? "-" : previous->revision,
                                        document_id);
  }
  transaction.commit();
  reply_success(request.response(), {{"message", "Document registered successfully"}, {"data", {{"id", document_id}}}});
}

// Adds a plain "s" for every count except 1, so 1 gives "1 document" and 0 gives "0 documents".
// Words with an irregular plural do not fit.
std::string plural(std::size_t n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

// Every id must be a document the caller may change with `permission`; nothing changes otherwise.
std::vector<ReachedDocument> reach_all(Request& request, const std::vector<std::string>& ids,
                                       std::string_view permission) {
  std::vector<ReachedDocument> reached;
  // The whole list is gone through before the caller's first update, so a refusal of the third id
  // of three ends the request with nothing written for the first two.
  for (const auto& id : ids) reached.push_back(reach_document(request, id, permission, true));
  return reached;
}

void register_documents(Request& request) {
  const auto ids = document_ids(request.json());
  auto& db = request.db();
  Transaction transaction(db);
  const auto reached = reach_all(request, ids, "can_register_documents");
  for (const auto& document : reached) {
    // This can throw after earlier documents in the list were already updated. With A numbered and
    // B not, A's update has run when B is refused, but the commit is never reached, so A stays
    // unregistered too.
    if (document.record.number.empty())
      throw HttpError(400, "A document needs a number before it is registered",
                      "\"" + document.record.file_name + "\" has no document number");
    // An entry that is already registered is accepted as well: its flag keeps its value, its
    // `modified_at` moves on, and it is counted in the message.
    db.run(
        "UPDATE document_register SET registered = 1, modified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
        "WHERE document_id = ?1",
        document.record.id);
  }
  transaction.commit();
  reply_success(request.response(),
                {{"type", "success"}, {"message", plural(reached.size(), "document") + " registered"}});
}

// Only the flag changes; file, entry and number stay. The document then drops out of the current
// list in `register_page` but remains in the full list and the history. No number is required,
// unlike for registering.
void mark_obsolete(Request& request) {
  const auto ids = document_ids(request.json());
  auto& db = request.db();
  Transaction transaction(db);
  const auto reached = reach_all(request, ids, "can_register_documents");
  for (const auto& document : reached) {
    db.run(
        "UPDATE document_register SET obsolete = 1, modified_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
        "WHERE document_id = ?1",
        document.record.id);
  }
  transaction.commit();
  reply_success(request.response(), {{"message", plural(reached.size(), "document") + " marked as obsolete"}});
}

// Drawing and deleting both take the path from here, so they agree on the file. Both pass the id
// of a record that was found, not the text from the request, which matters because the id becomes
// part of a path.
fs::path thumbnail_cache(const FileStore& objects, std::string_view id) {
  return objects.root() / ".thumbnails" / (std::string(id) + ".png");
}

// The file and its entry go together, and only while the document has not been sent in mail (checked again
// inside the deletion's own transaction).
void delete_document(Request& request) {
  const auto reached = reach_document(request, request.param("id"), "can_delete_documents", true);
  if (reached.record.has_mail)
    throw HttpError(409, "Document issued in mail",
                    "Cannot delete a document that has been issued in a mail transmittal");
  auto& objects = request.exchange.state.objects;
  delete_stored_document(request.db(), objects, reached.record.id, [&](Connection& db) {
    // `has_mail` was read before this transaction began, and a transmittal may have been sent
    // since, so the table itself is asked again. The throw comes before the entry is deleted.
    if (db.exists("SELECT 1 FROM document_mail_items WHERE document_id = ?1", reached.record.id))
      throw HttpError(409, "Document issued in mail",
                      "Cannot delete a document that has been issued in a mail transmittal");
    db.run("DELETE FROM document_register WHERE document_id = ?1", reached.record.id);
  });
  // The document is already gone at this point, so a cached picture that was never drawn or cannot
  // be removed must not turn the answer into an error.
  std::error_code ignored;
  fs::remove(thumbnail_cache(objects, reached.record.id), ignored);
  reply_success(request.response(), {{"message", "Document deleted successfully"}});
}

// --- files --------------------------------------------------------------------------------------------------

fs::path file_of(Request& request, const DocumentRecord& record) {
  // An entry can outlive its file in the store; that is answered as 404 here, so callers always
  // get a path that was found.
  const auto path = request.exchange.state.objects.find(record.key);
  if (!path) throw HttpError(404, "File not found");
  return *path;
}

void download(Request& request) {
  const auto reached = reach_document(request, request.param("id"), "can_view_documents", false);
  // Only the exact text "true" counts: `preview=1` or no parameter at all gives an ordinary
  // download.
  const bool preview = request.query("preview").value_or("") == "true";
  send_download(request.response(), file_of(request, reached.record), reached.record.content_type,
                reached.record.file_name, preview);
}

void preview(Request& request) {
  const auto reached = reach_document(request, request.param("id"), "can_view_documents", false);
  send_download(request.response(), file_of(request, reached.record), reached.record.content_type,
                reached.record.file_name, true);
}

void page_count(Request& request) {
  const auto reached = reach_document(request, request.param("id"), "can_view_documents", false);
  // Stays empty for anything but a PDF, and the answer is then a `pageCount` of 0 with `isPDF`
  // false. `isPDF` thus tells whether a count was obtained.
  std::optional<int> pages;
  if (is_pdf(reached.record)) pages = pdf_page_count(file_of(request, reached.record));
  reply_success(request.response(), {{"data", {{"pageCount", pages.value_or(0)}, {"isPDF", pages.has_value()}}}});
}

// A PDF's first page drawn small (kept once drawn), or an image as it is; anything else has none.
void thumbnail(Request& request) {
  const auto& project = request.project();
  const auto record = find_document(request.db(), request.param("id"));
  if (!record || record->project_id != project.id) throw HttpError(404, "Document not found");
  const auto& objects = request.exchange.state.objects;
  // Images are sent straight from the store and never enter the thumbnail cache, so only PDFs pass
  // beyond the next check.
  if (is_image(*record)) return send_stored_file(request.response(), file_of(request, *record));
  if (!is_pdf(*record)) throw HttpError(404, "No thumbnail");
  const auto cached = thumbnail_cache(objects, record->id);
  std::error_code error;
  // A cached picture is never compared with its file. That works because a new revision is a new
  // entry with its own id, and so gets its own picture. If the lookup itself fails, the picture is
  // simply drawn again.
  if (!fs::exists(cached, error)) {
    const auto png = pdf_thumbnail_png(file_of(request, *record), kThumbnailPixels);
    if (!png) throw HttpError(404, "No thumbnail");
    fs::create_directories(cached.parent_path(), error);
    // The random part keeps two requests that draw the same thumbnail at once from writing into
    // one file. The temporary file sits in the cache folder itself, so the rename stays within one
    // file system and readers see only a finished picture.
    const auto temporary = cached.string() + "." + random_hex(6) + ".tmp";
    {
      // The inner block closes the stream, and so flushes it, before the file is renamed;
      // otherwise the cached picture could still lack its last bytes.
      std::ofstream out(temporary, std::ios::binary);
      out.write(png->data(), static_cast<std::streamsize>(png->size()));
    }
    fs::rename(temporary, cached, error);
    // The cache is only a convenience, so when it cannot be filled the picture is answered from
    // memory. A folder that could not be created also ends here: the stream then opens no file and
    // the rename fails.
    if (error) {
      fs::remove(temporary, error);
      request.response().set_content(*png, "image/png");
      return;
    }
  }
  send_download(request.response(), cached, "image/png", record->id + ".png", true);
}

// A file made for one answer, in the store's own working folder (so it is never served by key).
fs::path answer_file(Request& request, std::string_view extension) {
  // Only makes up a name; the file appears when the caller writes it. `send_zip` and `combine`
  // remove it themselves if writing fails, and pass true as the last argument of `send_download`
  // when it succeeds, which is not done for stored files or thumbnails.
  return request.exchange.state.objects.upload_folder() / ("answer-" + random_hex(12) + std::string(extension));
}

std::vector<DocumentRecord> records_for_download(Request& request, const std::vector<std::string>& ids) {
  // The records keep the order of the ids, and `combine` hands the files on in that order. One id
  // that cannot be reached fails the whole request.
  std::vector<DocumentRecord> records;
  for (const auto& id : ids) records.push_back(reach_document(request, id, "can_view_documents", false).record);
  return records;
}

}  // namespace

// Checks no permissions: the caller must pass only records the requester may read, as
// `download_zip` does through `records_for_download`. It stands outside the unnamed namespace, so
// code in other source files can call it.
void send_zip(Request& request, const std::vector<DocumentRecord>& records, std::string_view name) {
  std::vector<ZipEntry> entries;
  // All files are looked up before the output is begun, so a missing one gives its 404 without
  // leaving a half-made ZIP behind.
  for (const auto& record : records)
    entries.push_back({file_of(request, record), clean_download_name(record.file_name, "document")});
  const auto output = answer_file(request, ".zip");
  // A failed write may leave part of a file, which is removed with the non-throwing form so that
  // the 500 below is what the caller gets.
  try {
    write_zip(entries, output);
  } catch (const std::exception& error) {
    std::error_code ignored;
    fs::remove(output, ignored);
    throw HttpError(500, "Failed to create ZIP file");
  }
  send_download(request.response(), output, "application/zip", name, false, true);
}

namespace {

void download_zip(Request& request) {
  const auto body = request.json();
  // Tested before the session, because a holder of a public link has none. A body with a token
  // takes this way even if the caller is signed in.
  if (body.has("token")) return public_zip(request, body);
  // The route is public, so nothing has required a session yet; this check also makes the user
  // pointer below usable.
  if (request.optional_user() == nullptr) throw HttpError(401, "Not signed in");
  const auto records = records_for_download(request, document_ids(body));
  // Needs at least one record, so `document_ids` must not return an empty list. The ZIP is named
  // after the project of the first document, even if the others belong to different projects.
  const auto project_name = request.optional_user()->project(records.front().project_id)->name;
  send_zip(request, records, project_name + "-documents.zip");
}

void combine(Request& request) {
  const auto records = records_for_download(request, document_ids(request.json()));
  // Counts them all instead of stopping at the first, so five documents with two images among them
  // are answered with "2 file(s) are not PDFs".
  std::size_t not_pdf = 0;
  for (const auto& record : records) not_pdf += is_pdf(record) ? 0 : 1;
  if (not_pdf > 0)
    throw HttpError(400, "Not all files are PDFs",
                    "Cannot combine files: " + std::to_string(not_pdf) + " file(s) are not PDFs");
  std::vector<fs::path> inputs;
  for (const auto& record : records) inputs.push_back(file_of(request, record));
  const auto output = answer_file(request, ".pdf");
  // Unlike the plain 500 of `send_zip`, a failure here is answered as 422 together with the
  // combiner's own message. The file lookups are done before, so a missing file still answers 404.
  try {
    combine_pdfs(inputs, output);
  } catch (const std::exception& error) {
    std::error_code ignored;
    fs::remove(output, ignored);
    throw HttpError(422, "Failed to combine PDFs", std::string("Failed to combine PDFs: ") + error.what());
  }
  send_download(request.response(), output, "application/pdf", "combined-documents.pdf", false, true);
}

// --- choice lists -------------------------------------------------------------------------------------------

void templates_for_upload(Request& request) {
  // Gives the same three lists as `templates`, but through `reply_data`, where `templates` places
  // them beside the success flag. A list added to one is not added to the other.
  auto& db = request.db();
  const auto& project = request.project();
  reply_data(request.response(), {{"documentTypes", project_choice_entries(db, project.organisation_id, project.id, "document_types")},
                                   {"documentStatuses", project_choice_entries(db, project.organisation_id, project.id, "document_statuses")},
                                   {"documentDisciplines", project_choice_entries(db, project.organisation_id, project.id, "document_disciplines")}});
}

void templates(Request& request) {
  auto& db = request.db();
  const auto& project = request.project();
  reply_success(request.response(),
                {{"documentTypes", project_choice_entries(db, project.organisation_id, project.id, "document_types")},
                 {"documentStatuses", project_choice_entries(db, project.organisation_id, project.id, "document_statuses")},
                 {"documentDisciplines", project_choice_entries(db, project.organisation_id, project.id, "document_disciplines")}});
}

void project_user_organisations(Request& request) {
  reply_data(request.response(), project_organisations(request.db(), request.project()));
}

// Routes that name only a document declare no project scope or permission, because the project is
// known only once the entry is found; their handlers check it. A new route of that kind must do
// the same, for instance through `reach_document`.
void declare_routes(RouteTable& routes) {
  // Sets the scope and both id sources for routes that carry their project in the query,
  // overwriting whatever the given route holds in those fields.
  const auto project_query = [](Route route) {
    route.scope = Scope::Project;
    route.organisation_id = IdSource::query("organisationId");
    route.project_id = IdSource::query("projectId");
    return route;
  };
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/documents/register",
              .scope = Scope::Project, .permission = "can_view_documents", .handler = register_page});
  routes.add({.method = "GET", .path = "/api/project/{organisationId}/{projectId}/documents/{documentId}",
              .scope = Scope::Project, .permission = "can_view_documents", .handler = document_page});
  routes.add({.method = "GET", .path = "/api/{organisationId}/{projectId}/documents/{id}/thumbnail",
              .scope = Scope::Project, .permission = "can_view_documents", .handler = thumbnail});
  routes.add({.method = "GET", .path = "/api/documents/{id}", .handler = document_details});
  routes.add({.method = "GET", .path = "/api/documents/{id}/download", .handler = download});
  routes.add({.method = "GET", .path = "/api/documents/{id}/preview", .handler = preview});
  routes.add({.method = "GET", .path = "/api/documents/{id}/pagecount", .handler = page_count});
  routes.add({.method = "POST", .path = "/api/documents/register", .writes = true, .handler = save_metadata});
  routes.add({.method = "POST", .path = "/api/documents/register/create", .writes = true, .handler = create_entry});
  routes.add({.method = "POST", .path = "/api/documents/register-status", .writes = true,
              .handler = register_documents});
  routes.add({.method = "POST", .path = "/api/documents/mark-obsolete", .writes = true, .handler = mark_obsolete});
  routes.add({.method = "DELETE", .path = "/api/documents/{id}", .writes = true, .handler = delete_document});
  // A POST only because the ids travel in the body. It changes no records, so unlike the routes
  // above it is not marked as writing.
  routes.add({.method = "POST", .path = "/api/documents/combinepdfs", .handler = combine});
  // Public: a ZIP of a public link's documents is asked for with the link's token and no session; without a
  // token it needs a session like every other route.
  routes.add({.method = "POST", .path = "/api/documents/downloadzip", .scope = Scope::Public, .handler = download_zip});
  routes.add(project_query({.method = "GET", .path = "/api/documents/templates/load-for-upload",
                            .permission = "can_view_documents", .handler = templates_for_upload}));
  // This path also fits `/api/documents/{id}`, which is declared earlier, so it relies on the
  // route table preferring fixed text to a placeholder.
  routes.add(project_query(
      {.method = "GET", .path = "/api/documents/templates", .permission = "can_view_documents", .handler = templates}));
  // Takes only a project id from the query, so it is written out in full; `project_query` would
  // also set an organisation id source.
  routes.add({.method = "GET", .path = "/api/documents/project-user-organisations", .scope = Scope::Project,
              .permission = "can_view_documents", .project_id = IdSource::query("projectId"),
              .handler = project_user_organisations});
  declare_public_link_routes(routes);
  declare_bench_routes(routes);
  declare_document_view_routes(routes);
  declare_viewer_bench_routes(routes);
}

// A namespace-level object, so its constructor runs during program start-up and hands over the
// migrations and the route function without any call from elsewhere.
const ModuleRegistration registered{{.name = "documents",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::documents
