/*
 * Reads register entries from the database and turns them into the JSON shapes the documents tool
 * answers with. The finders append their own condition to one shared SELECT, and a single reader
 * fills a DocumentRecord from each row, so a record has the same fields whichever finder made it.
 * Lists come back in creation order, which the revision logic depends on: the last entry of a
 * number is its newest. The access check builds on the lookup by id and passes on both the record
 * and the caller's project.
 */
#include "tools/documents/document_records.hpp"

#include <sodium.h>

#include <map>
#include <set>

#include "core/http_error.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::documents {
namespace {

using nlohmann::json;

// The stored file and the organisation are inner joins, so an entry lacking either is not returned
// at all. The list entries, author organisation and creator are left joins: an entry without them
// still appears, with nulls. Mail and annotations are tested with EXISTS because joining them
// would repeat the entry once per match. The text ends in a space so that a WHERE clause can be
// appended directly.
constexpr std::string_view kSelect =
    "SELECT d.rowid AS sequence, d.document_id AS id, d.organisation_id, o.name AS organisation_name, d.project_id, "
    "  d.document_number, d.title, d.revision, d.revision_date, d.type_id, ty.name AS type_name, d.status_id, "
    "  st.name AS status_name, st.style AS status_style, d.discipline_id, di.name AS discipline_name, d.notes, "
    "  d.author_organisation_id, ao.name AS author_organisation_name, ao.logo_key AS author_organisation_logo, "
    "  d.registered, d.obsolete, "
    "  EXISTS (SELECT 1 FROM document_mail_items m WHERE m.document_id = d.document_id) AS has_mail, "
    "  EXISTS (SELECT 1 FROM document_annotations a WHERE a.document_id = d.document_id) AS has_annotations, "
    "  d.created_by, u.first_name, u.last_name, u.email, u.avatar_key, d.created_at, d.modified_at, "
    "  s.file_name, s.size, s.content_type, s.key "
    "FROM document_register d JOIN stored_documents s ON s.id = d.document_id "
    "JOIN organisations o ON o.id = d.organisation_id "
    "LEFT JOIN tool_template_entries ty ON ty.id = d.type_id "
    "LEFT JOIN tool_template_entries st ON st.id = d.status_id "
    "LEFT JOIN tool_template_entries di ON di.id = d.discipline_id "
    "LEFT JOIN organisations ao ON ao.id = d.author_organisation_id "
    "LEFT JOIN users u ON u.id = d.created_by ";

// Columns are fetched by name, so every name here must match a column or alias in kSelect. A
// column that can be null, such as one from a left join, goes through optional_text; the plain
// text reads are for columns expected to hold a value.
DocumentRecord read_record(Statement& row) {
  DocumentRecord r;
  r.sequence = row.integer("sequence");
  r.id = row.text("id");
  r.organisation_id = row.text("organisation_id");
  r.organisation_name = row.text("organisation_name");
  r.project_id = row.text("project_id");
  r.number = row.text("document_number");
  r.title = row.text("title");
  r.revision = row.text("revision");
  r.revision_date = row.optional_text("revision_date");
  r.type_id = row.optional_text("type_id");
  r.type_name = row.optional_text("type_name");
  r.status_id = row.optional_text("status_id");
  r.status_name = row.optional_text("status_name");
  r.status_style = row.optional_text("status_style");
  r.discipline_id = row.optional_text("discipline_id");
  r.discipline_name = row.optional_text("discipline_name");
  r.notes = row.text("notes");
  r.author_organisation_id = row.optional_text("author_organisation_id");
  r.author_organisation_name = row.optional_text("author_organisation_name");
  r.author_organisation_logo = row.optional_text("author_organisation_logo");
  r.registered = row.flag("registered");
  r.obsolete = row.flag("obsolete");
  r.has_mail = row.flag("has_mail");
  r.has_annotations = row.flag("has_annotations");
  r.creator_id = row.optional_text("created_by");
  r.creator_first_name = row.optional_text("first_name");
  r.creator_last_name = row.optional_text("last_name");
  r.creator_email = row.optional_text("email");
  r.creator_avatar = row.optional_text("avatar_key");
  r.created_at = row.text("created_at");
  r.modified_at = row.text("modified_at");
  r.file_name = row.text("file_name");
  r.size = static_cast<std::uint64_t>(row.integer("size"));
  r.content_type = row.text("content_type");
  r.key = row.text("key");
  return r;
}

std::string lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold for bytes above 127.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Only the text is lowered, so `suffix` must be given in lower case: "PLAN.PDF" matches ".pdf",
// but nothing would match ".PDF". The size test comes first because the subtraction would wrap
// around on a shorter text.
bool ends_with(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() && lower(text.substr(text.size() - suffix.size())) == suffix;
}

}  // namespace

// Looks in every project and includes unregistered entries, so the caller has to check the project
// itself, as reach_document and the view page do.
std::optional<DocumentRecord> find_document(Connection& db, std::string_view id) {
  return db.row(std::string(kSelect) + "WHERE d.document_id = ?1", read_record, id);
}

std::vector<DocumentRecord> registered_documents(Connection& db, std::string_view project_id) {
  // Entries created at the same instant are ordered by rowid, which keeps the choice of the newest
  // revision stable between calls.
  return db.rows(std::string(kSelect) + "WHERE d.project_id = ?1 AND d.registered = 1 ORDER BY d.created_at, d.rowid",
                 read_record, project_id);
}

// Unregistered entries are included, so a caller that wants registered revisions filters them out.
// An empty `number` would match all the project's entries without a number as if they were
// revisions of each other.
std::vector<DocumentRecord> documents_of_number(Connection& db, std::string_view project_id, std::string_view number) {
  return db.rows(std::string(kSelect) +
                     "WHERE d.project_id = ?1 AND d.document_number = ?2 ORDER BY d.created_at, d.rowid",
                 read_record, project_id, number);
}

std::vector<DocumentRecord> documents_of_numbers(Connection& db, std::string_view project_id,
                                                 const std::vector<std::string>& numbers) {
  // The numbers travel as one JSON array in a single parameter that json_each unpacks, so the SQL
  // text stays the same for any count. A number given twice does not repeat its entries, because
  // IN only tests membership, and an empty list yields no rows.
  return db.rows(std::string(kSelect) +
                     "WHERE d.project_id = ?1 AND d.registered = 1 AND d.document_number IN "
                     "(SELECT value FROM json_each(?2)) ORDER BY d.created_at, d.rowid",
                 read_record, project_id, json(numbers).dump());
}

// The order of the checks decides what a caller learns: sign-in (401), then existence and reach of
// the project (both the same 404), and only then permission and archive state (403). Moving a 403
// ahead of the reach check would reveal that the document exists.
ReachedDocument reach_document(Request& request, std::string_view id, std::string_view permission, bool change) {
  const auto* context = request.optional_user();
  if (context == nullptr) throw HttpError(401, "Not signed in");
  auto record = find_document(request.db(), id);
  if (!record) throw HttpError(404, "Document not found");
  // The project is taken from the record, not from the request, so the permissions tested are
  // those of the project that holds the document.
  const auto* project = context->project(record->project_id);
  if (project == nullptr || project->organisation_id != record->organisation_id)
    throw HttpError(404, "Document not found");
  // An empty `permission` skips this test, leaving access to the project as the only requirement.
  if (!permission.empty() && !project->permissions.has(permission))
    throw HttpError(403, "Access denied", "You do not have permission to do this with documents");
  if (change && project->archived_at) throw HttpError(403, "Access denied", "The project is archived");
  // The record is moved into the result, while `project` is a borrowed pointer into the caller's
  // context and must not be kept beyond it.
  return {std::move(*record), project};
}

std::vector<std::string> document_ids(const JsonBody& body, std::size_t limit) {
  const auto& list = body.require_array("documentIds");
  if (list.empty()) throw HttpError(400, "No documents selected");
  // The limit counts the list as sent, before duplicates are dropped: with a limit of 2,
  // ["a","b","a"] is refused although it names two documents.
  if (list.size() > limit) throw HttpError(400, "Too many documents selected");
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const auto& value : list) {
    // The string test has to come first, since get_ref throws its own exception on a value of
    // another type. One bad id refuses the whole list.
    if (!value.is_string() || value.get_ref<const std::string&>().empty() ||
        value.get_ref<const std::string&>().size() > 64)
      throw HttpError(400, "Invalid field: documentIds");
    // insert reports true only for an id not seen before, so ["b","a","b"] becomes b, a: the first
    // appearance sets the position.
    if (seen.insert(value.get<std::string>()).second) ids.push_back(value.get<std::string>());
  }
  return ids;
}

// The file name is a second chance for files stored under a general content type: "Plan.PDF" as
// application/octet-stream still counts as a PDF.
bool is_pdf(const DocumentRecord& record) {
  return record.content_type == "application/pdf" || ends_with(record.file_name, ".pdf");
}

// Goes by the exact content type alone, with no look at the file name, so "photo.png" stored under
// another type is not an image here.
bool is_image(const DocumentRecord& record) {
  static const std::set<std::string> kTypes = {"image/jpeg", "image/png", "image/gif", "image/webp"};
  return kTypes.contains(record.content_type);
}

// Joins the first and last name with a space only when both are there, then falls back to the
// email address. The result is empty when the entry has no creator details.
std::string person_name(const DocumentRecord& record) {
  std::string name = record.creator_first_name.value_or("");
  if (record.creator_last_name && !record.creator_last_name->empty()) {
    if (!name.empty()) name += " ";
    name += *record.creator_last_name;
  }
  return name.empty() ? record.creator_email.value_or("") : name;
}

json register_row_json(const DocumentRecord& r, bool older) {
  // Without an author organisation the row shows the organisation that owns the entry. Both names
  // are references into `r`, so nothing is copied before the JSON is built.
  const auto& organisation_id = r.author_organisation_id ? *r.author_organisation_id : r.organisation_id;
  const auto& organisation_name = r.author_organisation_name ? *r.author_organisation_name : r.organisation_name;
  // The row keeps a fixed set of keys: absent names become empty strings, absent ids become null,
  // and the registered and obsolete flags are sent as 1 or 0. hasThumbnail is worked out from the
  // kind of file and does not say that a thumbnail has been made.
  return {{"id", r.id},
          {"documentNumber", r.number},
          {"documentName", r.title},
          {"fileName", r.file_name},
          {"revision", r.revision},
          {"status", r.status_name.value_or("")},
          {"statusId", optional_json(r.status_id)},
          {"documentStatusStyle", r.status_style.value_or("default")},
          {"discipline", r.discipline_name.value_or("")},
          {"disciplineId", optional_json(r.discipline_id)},
          {"type", r.type_name.value_or("")},
          {"typeId", optional_json(r.type_id)},
          {"dateModified", r.modified_at},
          {"dateCreated", r.created_at},
          {"revisionDate", optional_json(r.revision_date)},
          {"createdBy", person_name(r)},
          {"size", r.size},
          {"author",
           {{"name", person_name(r)},
            {"email", r.creator_email.value_or("")},
            {"avatarUrl", storage_url(r.creator_avatar)},
            {"avatarStorageKey", optional_json(r.creator_avatar)},
            {"organisation", organisation_name},
            {"organisationUserId", nullptr}}},
          {"organisation", organisation_name},
          {"organisationId", organisation_id},
          {"authorOrganisationId", optional_json(r.author_organisation_id)},
          {"authorOrganisationLogoUrl", storage_url(r.author_organisation_logo)},
          {"projectId", r.project_id},
          {"hasMail", r.has_mail},
          {"hasAnnotations", r.has_annotations},
          {"isOlderRevision", older},
          {"obsolete", r.obsolete ? 1 : 0},
          {"registered", r.registered ? 1 : 0},
          {"contentType", r.content_type},
          {"hasThumbnail", is_pdf(r) || is_image(r)},
          {"thumbnailStorageKey", nullptr},
          {"thumbnailGeneratedAt", nullptr}};
}

// Unlike a register row, the author's names stay separate and may be null, and authorOrganisation
// is null when none is set instead of falling back to the owning organisation.
json document_page_json(const DocumentRecord& r) {
  return {{"document",
           {{"id", r.id}, {"fileName", r.file_name}, {"contentType", r.content_type}, {"contentLength", r.size}}},
          {"metadata",
           {{"documentNumber", r.number},
            {"title", r.title},
            {"revision", r.revision},
            {"revisionDate", optional_json(r.revision_date)},
            {"status", r.status_name.value_or("")},
            {"documentStatusStyle", r.status_style.value_or("default")},
            {"type", r.type_name.value_or("")},
            {"discipline", r.discipline_name.value_or("")},
            {"notes", r.notes},
            {"registered", r.registered ? 1 : 0},
            {"obsolete", r.obsolete ? 1 : 0},
            {"dateCreated", r.created_at},
            {"dateModified", r.modified_at}}},
          {"author",
           {{"firstName", optional_json(r.creator_first_name)},
            {"lastName", optional_json(r.creator_last_name)},
            {"avatarUrl", storage_url(r.creator_avatar)},
            {"avatarStorageKey", optional_json(r.creator_avatar)}}},
          {"authorOrganisation",
           r.author_organisation_id
               ? json{{"id", *r.author_organisation_id}, {"name", r.author_organisation_name.value_or("")}}
               : json(nullptr)}};
}

// Carries the ids of type, status and discipline next to their names, and the raw author
// organisation without a fallback, so an unset value can be told from a chosen one. The document's
// id is given under both `id` and `documentId`.
json editable_json(const DocumentRecord& r) {
  return {{"id", r.id},
          {"documentId", r.id},
          {"documentNumber", r.number},
          {"title", r.title},
          {"typeId", optional_json(r.type_id)},
          {"type", r.type_name.value_or("")},
          {"revision", r.revision},
          {"revisionDate", optional_json(r.revision_date)},
          {"statusId", optional_json(r.status_id)},
          {"status", r.status_name.value_or("")},
          {"disciplineId", optional_json(r.discipline_id)},
          {"discipline", r.discipline_name.value_or("")},
          {"notes", r.notes},
          {"authorOrganisationId", optional_json(r.author_organisation_id)},
          {"authorOrganisationName", optional_json(r.author_organisation_name)},
          {"fileName", r.file_name},
          {"contentType", r.content_type},
          {"contentLength", r.size},
          {"key", r.key},
          {"registered", r.registered ? 1 : 0},
          {"obsolete", r.obsolete ? 1 : 0},
          {"hasMail", r.has_mail},
          {"projectId", r.project_id},
          {"organisationId", r.organisation_id},
          {"dateCreated", r.created_at},
          {"dateModified", r.modified_at}};
}

// The result runs parallel to `records`: element i belongs to records[i], and the input must be in
// creation order. Obsolete entries count too, so an obsolete newest entry still makes the earlier
// ones older.
std::vector<bool> older_revisions(const std::vector<DocumentRecord>& records) {
  // The newest entry of each number is the last one in creation order.
  // An entry without a number stands alone.
  const auto key = [&](std::size_t i) { return records[i].number.empty() ? "\n" + records[i].id : records[i].number; };
  // Later positions overwrite earlier ones, leaving the last index of each key. For the numbers A,
  // B, A the map ends as A=2, B=1, and the result is true, false, false.
  std::map<std::string, std::size_t> newest;
  for (std::size_t i = 0; i < records.size(); ++i) newest[key(i)] = i;
  std::vector<bool> older(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) older[i] = newest[key(i)] != i;
  return older;
}

// The digest has no salt, so the same token gives the same text each time and can be matched
// against a stored one. The length is passed explicitly, so the token need not end in a null
// character.
std::string token_digest(std::string_view token) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  // Two hexadecimal digits for each of the 32 digest bytes plus the closing null that
  // sodium_bin2hex writes: 65 characters, of which 64 are returned.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace mavoli::service::tools::documents
