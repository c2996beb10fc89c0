// The files of project mail: ZIPs of a mail's attachments and of the documents it refers to, pictures placed
// in a message, and the uploads of a compose page left without saving.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "core/clock.hpp"
#include "core/http_error.hpp"
#include "core/image_types.hpp"
#include "core/json_reply.hpp"
#include "core/random_values.hpp"
#include "core/service_state.hpp"
#include "core/stored_documents.hpp"
#include "core/stored_objects.hpp"
#include "tools/documents/document_files.hpp"
#include "tools/mail/mail_records.hpp"
#include "tools/mail/mail_routes.hpp"

namespace mavoli::service::tools::mail {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using documents::ZipEntry;

constexpr std::uint64_t kMaxImageBytes = 10ull * 1024 * 1024;
constexpr std::size_t kMaxDiscardKeys = 500;

// The mail named in the path, when the caller may read it (404 otherwise).
MailRow reachable_mail(Request& request) {
  const auto& caller = request.user();
  auto mail = find_mail(request.db(), request.param("mailId"));
  // An unknown id and a mail the caller may not read give the same 404, so the reply does not tell
  // which ids exist. The download routes name no permission of their own, so both handlers start
  // here.
  if (!mail || !may_read_mail(caller, *mail)) throw HttpError(404, "Mail not found", "Mail item not found");
  return *mail;
}

// "181226": today's date as the download names start.
std::string short_date() {
  const auto day = iso_utc(system_now());  // "2026-12-18T..."
  // Day, month and year are cut out by position: "2026-12-18T..." gives "18", "12" and "26". It is
  // the UTC day, which near midnight can differ from the caller's local date.
  return day.substr(8, 2) + day.substr(5, 2) + day.substr(2, 2);
}

// Adds the documents the mail refers to, in attachment order. The register row must belong to the
// mail's own project, so a reference to a document registered only elsewhere, or not at all,
// yields no entry and no error.
void add_document_files(Request& request, const MailRow& mail, std::vector<ZipEntry>& entries) {
  auto& db = request.db();
  auto rows = db.prepare(
      "SELECT s.key, s.file_name FROM mail_attachments a JOIN document_register d ON d.document_id = a.reference_id "
      "AND d.project_id = ?2 JOIN stored_documents s ON s.id = d.document_id "
      "WHERE a.mail_item_id = ?1 AND a.attachment_type = 'document-reference' ORDER BY a.position");
  rows.bind_all(mail.id, mail.project_id);
  while (rows.step()) {
    // A row whose file cannot be found is left out, so one lost file does not stop the rest of the
    // ZIP.
    if (const auto path = request.exchange.state.objects.find(rows.text(0)))
      entries.push_back({*path, documents::clean_download_name(rows.text(1), "document")});
  }
}

// The join on stored_objects ties each key to the mail's project: a key that names a file of
// another project gives no row and is left out.
void add_uploaded_files(Request& request, const MailRow& mail, std::vector<ZipEntry>& entries) {
  auto& db = request.db();
  auto rows = db.prepare(
      "SELECT a.storage_key, a.name FROM mail_attachments a JOIN stored_objects o ON o.key = a.storage_key "
      "AND o.project_id = ?2 WHERE a.mail_item_id = ?1 AND a.attachment_type = 'local' ORDER BY a.position");
  rows.bind_all(mail.id, mail.project_id);
  while (rows.step()) {
    if (const auto path = request.exchange.state.objects.find(rows.text(0)))
      entries.push_back({*path, documents::clean_download_name(rows.text(1), "attachment")});
  }
}

void send_mail_zip(Request& request, const MailRow& mail, const std::vector<ZipEntry>& entries, std::string_view what) {
  // Also covers a mail whose attachments were all dropped by the queries or the file lookup.
  if (entries.empty()) throw HttpError(404, "Nothing to download", "This mail has no files to download");
  // A mail without a number is named by its id. Number "M-12", subject "Roof" and `what`
  // "Documents" give "181226 M-12 Roof - Documents.zip".
  const auto name = short_date() + " " + mail.number.value_or(mail.id) + " " + mail.subject + " - " +
                    std::string(what) + ".zip";
  const auto output = request.exchange.state.objects.upload_folder() / ("answer-" + random_hex(12) + ".zip");
  try {
    documents::write_zip(entries, output);
  } catch (const std::exception&) {
    // A ZIP that failed halfway must not stay in the upload folder. This form of remove reports a
    // file system error through its argument instead of throwing, so the caller still gets the 500
    // below.
    std::error_code ignored;
    fs::remove(output, ignored);
    throw HttpError(500, "Failed to create ZIP file");
  }
  documents::send_download(request.response(), output, "application/zip", name, false, true);
}

// GET /api/files/mail-attachments/download-all/{mailId}: the uploaded files and referenced documents.
void download_all(Request& request) {
  const auto mail = reachable_mail(request);
  std::vector<ZipEntry> entries;
  add_uploaded_files(request, mail, entries);
  add_document_files(request, mail, entries);
  send_mail_zip(request, mail, entries, "Attachments");
}

// GET /api/files/mail-attachments/download-documents/{mailId}
void download_documents(Request& request) {
  const auto mail = reachable_mail(request);
  std::vector<ZipEntry> entries;
  add_document_files(request, mail, entries);
  send_mail_zip(request, mail, entries, "Documents");
}

// POST /api/mail/images?projectId=&organisationId= (form field `file`): a picture for a message, stored as a
// file of the project and read back through the mail attachment address.
void upload_image(Request& request) {
  auto& exchange = request.exchange;
  const auto& project = request.project();
  auto* file = request.form().file("file");
  if (file == nullptr) throw HttpError(400, "Missing field 'file'");
  // The check is given the received file, not the name or type the client declared. Its result
  // also decides the key's ending and the content type.
  const auto extension = sniffed_image_file_extension(file->upload.path());
  if (!extension) throw HttpError(400, "Only PNG, JPEG or WebP pictures can be placed in a message");
  const auto key = "mail-attachments/images/" + random_uuid() + "." + std::string(*extension);
  const std::string type = *extension == "jpg" ? "image/jpeg" : "image/" + std::string(*extension);
  StoredObject object{key, project.organisation_id, project.id, request.user().user.id, file->upload.size(), type};
  auto& db = exchange.db();
  const auto& objects = exchange.state.objects;
  Transaction transaction(db);
  store_received_object(db, objects, object, file->upload, exchange.state.storage_limit_bytes);
  // The transaction can undo rows but not the stored file, so a failure while recording or
  // committing removes the file by hand and then passes the error on.
  try {
    record_stored_document(db, object, key.substr(key.rfind('/') + 1));
    transaction.commit();
  } catch (...) {
    (void)objects.remove(key);
    throw;
  }
  // The address contains the key, so a message body that shows the picture by it contains the key
  // too. discard_uploads relies on this when it searches bodies.
  const auto url = "/api/files/" + key;
  reply_success(exchange.response, {{"url", url}, {"imageUrl", url}, {"key", key}});
}

// POST /api/projects/{projectId}/mail/discard-uploads `{keys}`: the caller's mail uploads of this project that
// no saved draft or sent mail carries or shows are deleted; the others are kept.
void discard_uploads(Request& request) {
  const auto& project = request.project();
  const auto& me = request.user().user.id;
  const auto body = request.json();
  const auto& list = body.require_array("keys");
  if (list.size() > kMaxDiscardKeys) throw HttpError(400, "Too many keys");
  auto& db = request.db();
  std::vector<std::string> deleted;
  json kept = json::array();
  std::set<std::string> seen;
  for (const auto& entry : list) {
    // One bad entry refuses the whole request. Nothing has been deleted by then, since deletion
    // starts after the loop.
    if (!entry.is_string() || entry.get<std::string>().size() > 1024) throw HttpError(400, "Invalid key");
    const auto key = entry.get<std::string>();
    if (!seen.insert(key).second) continue;
    // The key must have the mail prefix and belong to this project and this uploader. One that
    // fails goes to `kept`, just like a file in use, so the reply does not say which of the two it
    // was.
    const bool mine = key.starts_with("mail-attachments/") &&
                      db.exists("SELECT 1 FROM stored_objects WHERE key = ?1 AND project_id = ?2 AND uploader_id = ?3",
                                key, project.id, me);
    // Used means that an attachment row of a mail in any project names the key, or that a mail
    // body of this project contains it. The second test is needed for placed pictures, as
    // upload_image writes no attachment row.
    const bool used =
        db.exists("SELECT 1 FROM mail_attachments WHERE storage_key = ?1", key) ||
        db.exists("SELECT 1 FROM mail_items WHERE project_id = ?1 AND instr(body, ?2) > 0", project.id, key);
    if (mine && !used) {
      deleted.push_back(key);
    } else {
      kept.push_back(key);
    }
  }
  delete_stored_objects(db, request.exchange.state.objects, deleted, [&](Connection& c) {
    // Checked again inside the deletion: a mail saved meanwhile keeps what it carries.
    for (const auto& key : deleted) {
      if (c.exists("SELECT 1 FROM mail_attachments WHERE storage_key = ?1", key))
        throw HttpError(409, "Attachment in use", "A mail saved meanwhile carries this file");
    }
  });
  reply_success(request.response(), {{"deleted", deleted}, {"kept", kept}});
}

}  // namespace

void declare_file_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/api/files/mail-attachments/download-all/{mailId}", .handler = download_all});
  routes.add({.method = "GET", .path = "/api/files/mail-attachments/download-documents/{mailId}",
              .handler = download_documents});
  routes.add({.method = "POST", .path = "/api/mail/images", .scope = Scope::Project, .permission = "can_send_mail",
              .writes = true, .form = FormLimits{.max_file_bytes = kMaxImageBytes},
              .organisation_id = IdSource::query("organisationId"), .project_id = IdSource::query("projectId"),
              .handler = upload_image});
  // Permission to view mail is enough here, because the handler picks only the caller's own
  // uploads for deletion.
  routes.add({.method = "POST", .path = "/api/projects/{projectId}/mail/discard-uploads", .scope = Scope::Project,
              .permission = "can_view_mail", .writes = true, .handler = discard_uploads});
}

}  // namespace mavoli::service::tools::mail
