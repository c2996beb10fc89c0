// Files the tools store (documents, mail attachments, contract papers, pictures of whiteboards, personal
// documents) under keys the client chooses, each recorded as a stored document whose id the tools link to.
//
// The client's keys are checked, never trusted: a key is a plain relative path (no "..", nothing absolute),
// names a folder, is stored once (never over an existing file), and its folder must fit the operation and the
// caller: personal documents only under personal-documents/<the caller's id>/ through their own address, and
// neither the object store's personal area (users/) nor the picture areas through these routes. Reads and
// deletes are decided by the file's record (see stored_object_access).
//
// Large files arrive in parts: the start answers one address per part, signed with the service's key for that
// upload, key and part number and valid for a day; each part is streamed to disk and answered with an ETag;
// completion checks the ETags and sizes and joins the parts on disk. Uploads left unfinished expire and their
// parts are deleted when the next upload starts or completes. Signed addresses carry their grant in the
// query, which the service never logs.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "core/clock.hpp"
#include "core/content_disposition.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/plain_text.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/stored_documents.hpp"
#include "core/stored_file_response.hpp"
#include "core/stored_objects.hpp"
#include "core/upload_reader.hpp"
#include "tools/images.hpp"
#include "tools/stored_object_access.hpp"

namespace mavoli::service::tools::file_storage {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;
// Files from this size on are sent in parts; one request takes anything smaller.
constexpr std::uint64_t kSingleUploadMaxBytes = 500 * kMiB;
// One part stays well inside the server's limit for one request body.
constexpr std::uint64_t kMaxPartBytes = 1024 * kMiB;
// Parts are numbered from 1 up to this.
constexpr std::int64_t kMaxParts = 10000;
// Used for the upload's row and for its part addresses alike, so both run out together.
constexpr std::int64_t kMultipartLifetimeSeconds = 24 * 60 * 60;
constexpr std::int64_t kPersonalAddressSeconds = 15 * 60;

// The UNIQUE key lets one upload at a time wait for a key. The reference from the parts to their
// upload matters to receive_part: it learns from the failed insert that the upload was removed
// while the part was streaming.
void create_file_storage_tables(Connection& db) {
  create_stored_documents_table(db);
  db.exec(R"sql(
-- An upload in parts under way: what it will be stored as, until it is completed or expires.
CREATE TABLE multipart_uploads (
  id TEXT PRIMARY KEY,
  key TEXT NOT NULL UNIQUE,
  organisation_id TEXT REFERENCES organisations (id) ON DELETE CASCADE,
  project_id TEXT REFERENCES projects (id) ON DELETE CASCADE,
  uploader_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  file_size INTEGER NOT NULL CHECK (file_size > 0),
  part_count INTEGER NOT NULL CHECK (part_count > 0),
  expires_at INTEGER NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX multipart_uploads_by_expiry ON multipart_uploads (expires_at);

-- The parts received so far, each with the ETag it was answered with.
CREATE TABLE multipart_upload_parts (
  upload_id TEXT NOT NULL REFERENCES multipart_uploads (id) ON DELETE CASCADE,
  part_number INTEGER NOT NULL,
  size INTEGER NOT NULL,
  etag TEXT NOT NULL,
  PRIMARY KEY (upload_id, part_number)
);
)sql");
}

const std::vector<Migration> kMigrations = {{1, "stored documents and uploads in parts", create_file_storage_tables}};

// ---- keys

std::vector<std::string_view> segments_of(std::string_view key) {
  // Empty segments are kept: "a//b" gives "a", "" and "b", and an empty key gives one empty
  // segment. The views point into the key, so they are valid only as long as its text is.
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    const auto slash = key.find('/', start);
    segments.push_back(key.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return segments;
    start = slash + 1;
  }
}

std::string checked_key(std::string key) {
  // Two dots in a row are refused anywhere, also inside a name such as "plan..v2.pdf".
  if (!FileStore::is_valid_key(key) || key.find("..") != std::string::npos)
    throw HttpError(400, "Invalid storage key");
  return key;
}

bool is_personal_document_key(std::string_view key) {
  // The slash belongs to the test: "personal-documents-old/a.pdf" is an ordinary folder.
  return key.starts_with("personal-documents/");
}

// A key the general upload routes may store: in a folder, outside the personal and picture areas.
std::string upload_key(std::string key) {
  key = checked_key(std::move(key));
  if (key.find('/') == std::string::npos) throw HttpError(400, "Invalid storage key", "A storage key names its folder");
  // These folders follow rules of ownership that the general routes do not check, so a file put
  // there would get the wrong kind of record.
  if (is_personal_document_key(key) || key.starts_with("users/") || images::in_image_area(key)) {
    throw HttpError(403, "Access denied", "Files under this folder are not stored through this operation");
  }
  return key;
}

// personal-documents/<the caller's id>/<name>
std::string personal_key(std::string key, std::string_view user_id) {
  key = checked_key(std::move(key));
  const auto segments = segments_of(key);
  // Exactly three segments: for user u1, "personal-documents/u1/cv.pdf" passes, while
  // "personal-documents/u1/old/cv.pdf" has four and is refused, as is another person's id.
  if (segments.size() != 3 || segments[0] != "personal-documents" || segments[1] != user_id) {
    throw HttpError(403, "Access denied", "Personal documents are stored under personal-documents/<your id>/");
  }
  return key;
}

// A key is taken when it has a record, a file on disk, a conflict in the store or an upload in
// parts waiting for it. The last one stops a single upload from taking a key already promised.
// complete_multipart_upload cannot use this check, because its own pending row would make it fail.
void require_free_key(Connection& db, const FileStore& objects, const std::string& key) {
  auto pending = db.prepare("SELECT 1 FROM multipart_uploads WHERE key = ?1");
  pending.bind_all(key);
  if (find_stored_object(db, key) || objects.find(key) || objects.conflicts(key) || pending.step())
    throw HttpError(409, "A file with this key already exists");
}

// ---- what is stored

// A type as the client declares it ("image/png"); anything else is stored as plain bytes.
std::string clean_content_type(const std::optional<std::string>& declared) {
  const auto type = declared.value_or("");
  const auto slash = type.find('/');
  // Needs a slash with text on both sides and printable ASCII without spaces, quotes or
  // backslashes. "text/plain;charset=utf-8" is kept, but with a space after the semicolon it
  // becomes application/octet-stream. Line breaks are ruled out too, so the type fits on one line
  // of personal_grant.
  const bool plausible = !type.empty() && type.size() <= 127 && slash != std::string::npos && slash > 0 &&
                         slash + 1 < type.size() &&
                         std::all_of(type.begin(), type.end(), [](char c) {
                           const auto u = static_cast<unsigned char>(c);
                           return u > 0x20 && u < 0x7F && c != '"' && c != '\\';
                         });
  return plausible ? type : "application/octet-stream";
}

bool is_valid_utf8_text(const std::string& text) {
  // dump throws type_error for text that is not UTF-8. A file name goes into JSON answers, where
  // the same error would spoil the reply after the file was stored.
  try {
    (void)json(text).dump();
    return true;
  } catch (const json::type_error&) {
    return false;
  }
}

// The name a file is shown and saved under: the client's, on one line and without folders; else the key's
// last part.
std::string clean_file_name(const std::optional<std::string>& given, std::string_view key) {
  std::string name = single_line(given.value_or(""));
  // Both kinds of slash are cut, as some clients send a whole Windows path: "C:\docs\plan.pdf"
  // becomes "plan.pdf". The checks below look at what is left after the cut.
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  if (name.size() > 255 || !is_valid_utf8_text(name)) name.clear();
  // For a key without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole key is the
  // name.
  if (name.empty() || name == "." || name == "..") name = std::string(key.substr(key.rfind('/') + 1));
  return name;
}

// The record a new file would get: the project's (members, not archived), the organisation's (members), or
// with neither the caller's own.
StoredObject new_object(const RequestContext& context, const std::string& key, std::string content_type,
                        const std::optional<std::string>& organisation_id,
                        const std::optional<std::string>& project_id) {
  // The size stays 0 until store_with_document knows how much was received. The user is recorded
  // in each case; with neither organisation nor project set, the file counts as that person's own.
  StoredObject object{key, std::nullopt, std::nullopt, context.user.id, 0, std::move(content_type)};
  // An empty id counts as not given. When a project is named, the ids are taken from the project
  // that the membership check returned, not from the request.
  if (project_id && !project_id->empty()) {
    if (!organisation_id || organisation_id->empty())
      throw HttpError(400, "organisationId is required with projectId");
    const auto& project = require_project_member(context, *organisation_id, *project_id);
    require_writable(project);
    object.organisation_id = project.organisation_id;
    object.project_id = project.id;
  } else if (organisation_id && !organisation_id->empty()) {
    object.organisation_id = require_org_member(context, *organisation_id).id;
  }
  return object;
}

// Puts the received file in place and records it with its document, all or nothing; the storage limit is
// checked with the record.
StoredDocument store_with_document(Connection& db, const FileStore& objects, StoredObject object,
                                   ReceivedUpload& upload, std::string_view file_name, std::uint64_t limit) {
  object.size = upload.size();
  // The order matters: open the transaction, put the file in place, add the document, commit.
  // store_received_object stands outside the try, because when it fails a file under that key may
  // belong to another upload and must not be removed.
  Transaction transaction(db);
  store_received_object(db, objects, object, upload, limit);
  try {
    auto document = record_stored_document(db, object, file_name);
    transaction.commit();
    return document;
  } catch (...) {
    (void)objects.remove(object.key);
    // The file is gone by now and the transaction was not committed, so neither half stays behind;
    // the caller gets the original error.
    throw;
  }
}

// ---- signed addresses

// The origin the caller reached the service at, for addresses it will call back.
std::string service_origin(const Exchange& exchange) {
  const auto host = exchange.request.get_header_value("Host");
  // The header is the client's text and is copied into addresses, so only characters of a host
  // name, a port or a bracketed IPv6 address pass; a slash or a question mark would change the
  // meaning of the address.
  const bool plausible = !host.empty() && host.size() <= 255 && std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
  });
  if (!plausible) throw HttpError(400, "Invalid Host header");
  return "https://" + host;
}

std::string url_encoded(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // The characters that RFC 3986 leaves unreserved stay as they are and each other byte becomes
    // % and two hex digits. A slash is 0x2F: the high half gives '2', the low half 'F', so "a/b"
    // becomes "a%2Fb".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

// The text that is signed. The start and the receiving side both build it here, so changing its
// form makes addresses already handed out stop working. The first word differs from that of
// personal_grant, so a signature for one kind of address does not fit the other.
std::string part_grant(std::string_view upload_id, std::string_view key, std::int64_t part, std::int64_t expires) {
  return "part\n" + std::string(upload_id) + "\n" + std::string(key) + "\n" + std::to_string(part) + "\n" +
         std::to_string(expires);
}

// The person and the content type are part of the text, so neither can be changed in the query
// without breaking the signature.
std::string personal_grant(std::string_view key, std::string_view user_id, std::string_view content_type,
                           std::int64_t expires) {
  return "personal\n" + std::string(key) + "\n" + std::string(user_id) + "\n" + std::string(content_type) + "\n" +
         std::to_string(expires);
}

// One answer for a missing, malformed, expired or wrongly signed value, so the caller does not
// learn which it was.
HttpError bad_address() {
  return HttpError(403, "Invalid or expired upload address");
}

std::int64_t query_number(const Exchange& exchange, const std::string& name) {
  const auto text = exchange.query(name);
  std::int64_t value = 0;
  if (!text || text->empty()) throw bad_address();
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text has to be a number: "12x", "+5" and " 5" are refused. A negative number passes
  // here, so callers check the range themselves.
  if (error != std::errc() || end != text->data() + text->size()) throw bad_address();
  return value;
}

// What a page served from elsewhere needs to read a part's answer and its ETag.
void allow_cross_origin(httplib::Response& response) {
  // Browsers hide the ETag header from scripts of another origin unless it is exposed, and a
  // client needs it to complete the upload.
  response.set_header("Access-Control-Allow-Origin", "*");
  response.set_header("Access-Control-Expose-Headers", "ETag");
}

// ---- uploads in parts

struct MultipartUpload {
  std::string id;
  std::string key;
  std::optional<std::string> organisation_id;
  std::optional<std::string> project_id;
  std::string uploader_id;
  std::string content_type;
  // As announced at the start. Parts may not go beyond it, and at completion they must add up to
  // exactly this.
  std::uint64_t file_size = 0;
  std::int64_t part_count = 0;
  // In seconds, on the clock of system_now. The signed part addresses carry the same value.
  std::int64_t expires_at = 0;
};

// Also returns uploads past their time that were not swept yet, so callers compare expires_at
// themselves. The fields are filled by position and follow the column order of the SELECT.
std::optional<MultipartUpload> find_upload(Connection& db, std::string_view id) {
  auto row = db.prepare(
      "SELECT id, key, organisation_id, project_id, uploader_id, content_type, file_size, part_count, expires_at "
      "FROM multipart_uploads WHERE id = ?1");
  row.bind_all(id);
  if (!row.step()) return std::nullopt;
  return MultipartUpload{row.text(0),    row.text(1),
                         row.optional_text(2), row.optional_text(3),
                         row.text(4),    row.text(5),
                         static_cast<std::uint64_t>(row.integer(6)), row.integer(7),
                         row.integer(8)};
}

fs::path parts_root(const FileStore& objects) {
  return objects.upload_folder() / "multipart";
}

fs::path parts_folder(const FileStore& objects, std::string_view upload_id) {
  // The folder is named by the bare upload id; sweep_expired_uploads compares folder names with
  // the ids in the table to find leftovers.
  return parts_root(objects) / std::string(upload_id);
}

fs::path part_path(const FileStore& objects, std::string_view upload_id, std::int64_t part) {
  return parts_folder(objects, upload_id) / (std::to_string(part) + ".part");
}

// Deletes uploads past their time, and the parts of any upload that no longer exists.
void sweep_expired_uploads(Connection& db, const FileStore& objects, std::int64_t now) {
  {
    Transaction transaction(db);
    // An upload whose last second is now is kept, in line with the checks in receive_part and
    // complete_multipart_upload.
    db.prepare("DELETE FROM multipart_uploads WHERE expires_at < ?1").bind_all(now).run();
    transaction.commit();
  }
  // Read after the delete, so the folders of uploads that just expired are no longer in the set.
  // Folders left by an earlier failed removal go the same way.
  std::set<std::string> live;
  auto rows = db.prepare("SELECT id FROM multipart_uploads");
  while (rows.step()) live.insert(rows.text(0));
  std::error_code error;
  // Before the first upload in parts the folder does not exist; with the error code given, the
  // loop then simply has nothing to visit. A folder that cannot be removed is tried again at the
  // next sweep.
  for (const auto& entry : fs::directory_iterator(parts_root(objects), error)) {
    if (!live.contains(entry.path().filename().string())) fs::remove_all(entry.path(), error);
  }
}

// Bytes that uploads under way in the area have announced.
std::uint64_t pending_bytes(Connection& db, const StorageArea& area) {
  // An area is either an organisation or a person's files outside any organisation. The query and
  // the value bound below are chosen by the same test and have to stay in step. Without rows SUM
  // is null, which COALESCE turns into 0.
  auto sum = area.organisation_id
                 ? db.prepare("SELECT COALESCE(SUM(file_size), 0) FROM multipart_uploads WHERE organisation_id = ?1")
                 : db.prepare(
                       "SELECT COALESCE(SUM(file_size), 0) FROM multipart_uploads "
                       "WHERE organisation_id IS NULL AND uploader_id = ?1");
  sum.bind_all(area.organisation_id ? *area.organisation_id : area.user_id);
  sum.step();
  return static_cast<std::uint64_t>(sum.integer(0));
}

// Reserves a key and the announced bytes in a row of multipart_uploads, then answers with one
// signed address per part. No file data passes here: it comes through receive_part, and
// complete_multipart_upload turns it into a stored document.
void start_multipart_upload(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto body = request.json();
  const auto key = upload_key(body.require_string("key", 1024));
  const auto file_size = body.require_integer("fileSize");
  const auto part_count = body.require_integer("partCount");
  if (file_size <= 0) throw HttpError(400, "fileSize must be more than 0");
  // More parts than bytes would leave some part empty.
  if (part_count < 1 || part_count > kMaxParts || part_count > file_size)
    throw HttpError(400, "partCount must be between 1 and " + std::to_string(kMaxParts));
  const auto size = static_cast<std::uint64_t>(file_size);
  // Rounds the average part size up, as at least one part must be that large. 2.5 GiB in 2 parts
  // needs 1.25 GiB each and is refused; in 3 parts it fits. Uneven parts are held to the same
  // limit when they arrive.
  if ((size + static_cast<std::uint64_t>(part_count) - 1) / static_cast<std::uint64_t>(part_count) > kMaxPartBytes)
    throw HttpError(400, "Parts can be at most 1 GiB");
  // Checks the caller's rights to the project or organisation before anything is reserved.
  const auto object = new_object(context, key, clean_content_type(body.optional_string("contentType", 255)),
                                 body.optional_string("organisationId", 64), body.optional_string("projectId", 64));
  const auto origin = service_origin(exchange);

  auto& db = exchange.db();
  const auto& objects = exchange.state.objects;
  const auto now = system_now();
  // Comes before the checks below, so expired uploads no longer hold their keys or count as
  // pending bytes.
  sweep_expired_uploads(db, objects, now);
  const auto id = random_uuid();
  const auto expires = now + kMultipartLifetimeSeconds;
  {
    Transaction transaction(db);
    require_free_key(db, objects, key);
    const auto area = storage_area_of(object);
    // Bytes announced by unfinished uploads count as used. With 10 GiB free, two uploads of 6 GiB
    // each would pass on their own, but the second is refused while the first is pending.
    require_storage_room(db, area, size + pending_bytes(db, area), exchange.state.storage_limit_bytes);
    db.prepare(
          "INSERT INTO multipart_uploads (id, key, organisation_id, project_id, uploader_id, content_type, "
          "file_size, part_count, expires_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
        .bind_all(id, key, object.organisation_id, object.project_id, context.user.id, object.content_type,
                  file_size, part_count, expires)
        .run();
    transaction.commit();
  }
  json parts = json::array();
  // Signed only after the commit, so no address is given out for an upload that was not recorded.
  for (std::int64_t part = 1; part <= part_count; ++part) {
    const auto signature = exchange.state.addresses.sign(part_grant(id, key, part, expires));
    parts.push_back({{"partNumber", part},
                     {"presignedUrl", origin + "/api/files/upload-part?uploadId=" + id +
                                          "&partNumber=" + std::to_string(part) + "&expires=" +
                                          std::to_string(expires) + "&signature=" + signature}});
  }
  reply_success(exchange.response,
                {{"uploadId", id}, {"key", key}, {"parts", parts}, {"expiresAt", iso_utc(expires)}});
}

// No session: the signed address is the grant. The part is streamed into the upload's folder and answered
// with a new ETag, which completion must name.
void receive_part(Request& request, const BodyStream& body) {
  auto& exchange = request.exchange;
  allow_cross_origin(exchange.response);
  const auto upload_id = exchange.query("uploadId").value_or("");
  const auto part = query_number(exchange, "partNumber");
  const auto expires = query_number(exchange, "expires");
  const auto signature = exchange.query("signature").value_or("");
  const auto now = system_now();
  auto& db = exchange.db();
  const auto upload = find_upload(db, upload_id);
  // The key is not in the query; the grant is rebuilt from the stored row, and the signature has
  // to match that. Both times are checked, the one in the address and the one in the row.
  if (!upload || expires < now || upload->expires_at < now || part < 1 || part > upload->part_count ||
      !exchange.state.addresses.verify(part_grant(upload->id, upload->key, part, expires), signature)) {
    throw bad_address();
  }
  const auto& objects = exchange.state.objects;
  // The part being sent is left out of the sum, so sending it again replaces its earlier size
  // instead of adding to it.
  auto others = db.prepare(
      "SELECT COALESCE(SUM(size), 0) FROM multipart_upload_parts WHERE upload_id = ?1 AND part_number != ?2");
  others.bind_all(upload->id, part);
  others.step();
  const auto received = static_cast<std::uint64_t>(others.integer(0));
  // With 100 MiB announced and 70 MiB in other parts, 30 MiB may still come. The comparison comes
  // before the subtraction because the sizes are unsigned and would wrap to a huge number.
  const auto room = std::min(kMaxPartBytes, upload->file_size > received ? upload->file_size - received : 0);
  const auto folder = parts_folder(objects, upload->id);
  auto file = receive_upload(body, folder, room,
                             HttpError(400, "Upload is too large", "The parts exceed the size the upload announced"));
  // Random, not a hash of the content: after a part is sent again, its earlier ETag no longer
  // matches at completion.
  const auto etag = random_hex(16);
  const auto target = part_path(objects, upload->id, part);
  // The part was streamed into this same folder, so the rename stays on one file system and
  // replaces an earlier copy in one step.
  if (::rename(file.path().c_str(), target.c_str()) != 0)
    throw std::runtime_error(std::string("cannot keep an upload part: ") + std::strerror(errno));
  file.release();
  try {
    // Recorded after the file is in place, so a row is not written for a part that never arrived
    // in full. A part sent again updates its row.
    db.prepare(
          "INSERT INTO multipart_upload_parts (upload_id, part_number, size, etag) VALUES (?1, ?2, ?3, ?4) "
          "ON CONFLICT (upload_id, part_number) DO UPDATE SET size = excluded.size, etag = excluded.etag")
        .bind_all(upload->id, part, static_cast<std::int64_t>(file.size()), etag)
        .run();
  } catch (const DatabaseError& error) {
    // Without its row the part could not be completed, so its file is removed as well.
    std::error_code ignored;
    fs::remove(target, ignored);
    if (error.is_constraint_violation()) throw bad_address();  // the upload expired meanwhile
    throw;
  }
  exchange.response.set_header("ETag", "\"" + etag + "\"");
  reply_success(exchange.response, {{"partNumber", part}});
}

std::string unquoted(std::string text) {
  // The header carries the ETag in quotes and the table without; clients may send back either
  // form.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

// Joins the parts, in order, into one new file beside the store; memory use is one buffer.
ReceivedUpload join_parts(const FileStore& objects, std::string_view upload_id, std::int64_t part_count,
                          const std::vector<std::uint64_t>& sizes) {
  // Created in the store's upload folder, outside the folder of the parts, so removing the parts
  // later does not touch it.
  UploadFile joined(objects.upload_folder());
  std::vector<char> buffer(4 * kMiB);
  for (std::int64_t part = 1; part <= part_count; ++part) {
    const auto path = part_path(objects, upload_id, part);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw HttpError(400, "Part " + std::to_string(part) + " is missing");
    std::uint64_t copied = 0;
    while (true) {
      const auto n = ::read(fd, buffer.data(), buffer.size());
      // A signal may interrupt the read before any data came; it is simply tried again.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ::close(fd);
        throw std::runtime_error("cannot read an upload part");
      }
      if (n == 0) break;
      // The descriptor has no owner that closes it, so each way out of the loop has to close it
      // first.
      if (!joined.write(buffer.data(), static_cast<std::size_t>(n))) {
        ::close(fd);
        throw std::runtime_error("cannot write a joined upload");
      }
      copied += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    // sizes was read from the table before joining. A part sent again in between can have another
    // length, and then the joined file would not be what the ETags confirmed. Parts count from 1,
    // the vector from 0.
    if (copied != sizes[static_cast<std::size_t>(part - 1)])
      throw HttpError(409, "Part " + std::to_string(part) + " changed while the upload was completed");
  }
  return joined.finish();
}

void complete_multipart_upload(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto body = request.json();
  auto& db = exchange.db();
  const auto& objects = exchange.state.objects;
  const auto upload = find_upload(db, body.require_string("uploadId", 64));
  // Another person's upload gets the same answer as one that does not exist.
  if (!upload || upload->uploader_id != context.user.id) throw HttpError(404, "Upload not found");
  if (body.require_string("key", 1024) != upload->key) throw HttpError(400, "The key is not the upload's key");
  if (upload->expires_at < system_now()) throw HttpError(410, "The upload has expired");

  // Every part once, in order, with the ETag it was answered with.
  const auto& given = body.require_array("parts");
  if (given.size() != static_cast<std::size_t>(upload->part_count))
    throw HttpError(400, "Expected " + std::to_string(upload->part_count) + " parts");
  std::vector<std::pair<std::int64_t, std::string>> named;
  for (const auto& part : given) {
    if (!part.is_object() || !part.contains("partNumber") || !part["partNumber"].is_number_integer() ||
        !part.contains("etag") || !part["etag"].is_string())
      throw HttpError(400, "Each part needs partNumber and etag");
    named.emplace_back(part["partNumber"].get<std::int64_t>(), unquoted(part["etag"].get<std::string>()));
  }
  // Clients may list the parts in any order; sorting the pairs puts them in order of part number.
  std::sort(named.begin(), named.end());
  auto stored = db.prepare("SELECT size, etag FROM multipart_upload_parts WHERE upload_id = ?1 AND part_number = ?2");
  std::vector<std::uint64_t> sizes;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < named.size(); ++i) {
    const auto& [number, etag] = named[i];
    // After the sort the numbers must read 1, 2, 3 and so on. Given 1, 1, 3 the second place holds
    // 1 where 2 is expected. Together with the count above, this rules out gaps and repeats.
    if (number != static_cast<std::int64_t>(i) + 1) throw HttpError(400, "Each part number must be given once");
    // One prepared statement serves all parts, so it is reset before new values are bound.
    stored.reset();
    stored.bind_all(upload->id, number);
    if (!stored.step()) throw HttpError(400, "Part " + std::to_string(number) + " was not received");
    if (stored.text(1) != etag) throw HttpError(400, "The ETag of part " + std::to_string(number) + " does not match");
    sizes.push_back(static_cast<std::uint64_t>(stored.integer(0)));
    total += sizes.back();
  }
  if (total != upload->file_size) throw HttpError(400, "The parts do not add up to the announced file size");
  if (const auto length = body.optional_integer("contentLength");
      length && static_cast<std::uint64_t>(*length) != total)
    throw HttpError(400, "contentLength is not the size of the parts");

  // The caller must still be able to store there (membership and archiving may have changed meanwhile).
  auto object = new_object(context, upload->key, upload->content_type, upload->organisation_id, upload->project_id);
  // Joining copies the whole file, so it waits until the cheaper checks have passed.
  auto joined = join_parts(objects, upload->id, upload->part_count, sizes);
  const auto document = store_with_document(db, objects, object, joined,
                                            clean_file_name(body.optional_string("fileName", 1024), upload->key),
                                            exchange.state.storage_limit_bytes);
  // Only after the file is stored: if anything before this fails, the row and the parts remain,
  // and the client can try to complete again until the upload expires.
  db.prepare("DELETE FROM multipart_uploads WHERE id = ?1").bind_all(upload->id).run();
  std::error_code ignored;
  // A failure here is ignored, because the row is gone and a sweep will find the folder.
  fs::remove_all(parts_folder(objects, upload->id), ignored);
  sweep_expired_uploads(db, objects, system_now());
  reply_success(exchange.response, stored_document_json(document));
}

// ---- single requests

void store_file(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto key = upload_key(exchange.query("key").value_or(""));
  auto* file = request.form().file("file");
  if (file == nullptr) throw HttpError(400, "Missing field 'file'");
  const auto declared = exchange.query("contentType");
  // The type in the query wins over the one the form gives for the file.
  auto object = new_object(context, key, clean_content_type(declared ? declared : std::optional(file->content_type)),
                           exchange.query("organisationId"), exchange.query("projectId"));
  auto& db = exchange.db();
  const auto& objects = exchange.state.objects;
  require_free_key(db, objects, key);
  const auto document = store_with_document(db, objects, object, file->upload, clean_file_name(file->filename, key),
                                            exchange.state.storage_limit_bytes);
  reply_success(exchange.response, stored_document_json(document));
}

void personal_presigned_url(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto body = request.json();
  const auto key = personal_key(body.require_string("key", 1024), context.user.id);
  const auto content_type = clean_content_type(body.optional_string("contentType", 255));
  // This only turns down a taken key early. Nothing is reserved, so receive_personal_upload checks
  // the key again when the file comes.
  require_free_key(exchange.db(), exchange.state.objects, key);
  const auto expires = system_now() + kPersonalAddressSeconds;
  const auto signature = exchange.state.addresses.sign(personal_grant(key, context.user.id, content_type, expires));
  // Each value goes through url_encoded, as keys and content types contain slashes; decoded again,
  // they must be exactly the texts that were signed.
  const auto url = service_origin(exchange) + "/api/files/personal-upload?key=" + url_encoded(key) +
                   "&userId=" + url_encoded(context.user.id) + "&contentType=" + url_encoded(content_type) +
                   "&expires=" + std::to_string(expires) + "&signature=" + signature;
  reply_success(exchange.response, {{"url", url}, {"key", key}, {"expiresAt", iso_utc(expires)}});
}

// No session: the signed address is the grant, for one key of one person, once.
void receive_personal_upload(Request& request, const BodyStream& body) {
  auto& exchange = request.exchange;
  allow_cross_origin(exchange.response);
  const auto key = exchange.query("key").value_or("");
  const auto user_id = exchange.query("userId").value_or("");
  const auto content_type = exchange.query("contentType").value_or("");
  const auto expires = query_number(exchange, "expires");
  // Key, person and type come straight from the query. The signature ties them to an address from
  // personal_presigned_url, where the key and the type were checked, so nothing may act on them
  // before this test.
  if (expires < system_now() ||
      !exchange.state.addresses.verify(personal_grant(key, user_id, content_type, expires),
                                       exchange.query("signature").value_or(""))) {
    throw bad_address();
  }
  auto& db = exchange.db();
  const auto& objects = exchange.state.objects;
  const StoredObject object{key, std::nullopt, std::nullopt, user_id, 0, content_type};
  // This makes the address good for one file: once that is stored, the key is taken and a second
  // use gets a 409.
  require_free_key(db, objects, key);
  const auto area = storage_area_of(object);
  const auto limit = exchange.state.storage_limit_bytes;
  // Refuses by the declared length before reading anything. The room given to receive_upload then
  // limits what really arrives, whatever was declared.
  require_storage_room(db, area, exchange.declared_body_length(), limit);
  const auto used = storage_used(db, area);
  auto upload = receive_upload(body, objects.upload_folder(), limit > used ? limit - used : 0, storage_full(area));
  const auto document = store_with_document(db, objects, object, upload, clean_file_name(std::nullopt, key), limit);
  exchange.response.set_header("ETag", "\"" + random_hex(16) + "\"");
  reply_success(exchange.response, stored_document_json(document));
}

// ---- reads and deletes

void send_object(Request& request, const std::string& key) {
  auto& exchange = request.exchange;
  auto& db = exchange.db();
  // "Not found" rather than "forbidden", so the address reveals nothing about what else is stored.
  const auto object = FileStore::is_valid_key(key) ? find_stored_object(db, key) : std::nullopt;
  // A missing record and a file the caller may not read get the same 404.
  if (!object || !may_read_stored_object(request.user(), db, *object)) throw HttpError(404, "Not found");
  const auto path = exchange.state.objects.find(key);
  if (!path) throw HttpError(404, "Not found");
  const auto document = find_stored_document_by_key(db, key);
  // Stored objects without a document record are named by the last part of their key.
  const auto name = document ? document->file_name : key.substr(key.rfind('/') + 1);
  send_stored_file(exchange.response, *path);
  const bool download = exchange.query("download") == "true";
  exchange.response.set_header("Content-Disposition", content_disposition(download, name));
}

void read_file(Request& request) {
  send_object(request, request.param("key"));
}

void read_mail_attachment(Request& request) {
  // The route captures only what follows its prefix, so the folder is put back: a request for
  // mail-attachments/m1/a.pdf reads the key "mail-attachments/m1/a.pdf".
  send_object(request, "mail-attachments/" + request.param("rest"));
}

void read_linked_file(Request& request) {
  send_object(request, request.param("fileKey"));
}

void delete_file(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto key = checked_key(exchange.query("key").value_or(""));
  auto& db = exchange.db();
  const auto object = find_stored_object(db, key);
  // The right to read is asked first and answered with 404, so the two refusals below, which admit
  // that the file exists, reach only callers who may see it.
  if (!object || !may_read_stored_object(context, db, *object)) throw HttpError(404, "Not found");
  if (is_managed_elsewhere(db, *object))
    throw HttpError(403, "Access denied", "Pictures and avatars are changed through their settings");
  if (!may_delete_stored_object(context, *object))
    throw HttpError(403, "Access denied", "Only who stored the file or an administrator may delete it");
  const std::string keys[] = {key};
  delete_stored_objects(db, exchange.state.objects, keys);
  reply_success(exchange.response);
}

void declare_routes(RouteTable& routes) {
  routes.add({.method = "POST", .path = "/api/files/storage", .writes = true,
              .form = FormLimits{.max_file_bytes = kSingleUploadMaxBytes}, .handler = store_file});
  routes.add({.method = "DELETE", .path = "/api/files/storage", .writes = true, .handler = delete_file});
  routes.add({.method = "GET", .path = "/api/files/storage/{key...}", .handler = read_file});
  routes.add({.method = "GET", .path = "/api/files/mail-attachments/{rest...}", .handler = read_mail_attachment});
  // This pattern also fits the paths of the two routes above: it would read "storage/a/b.pdf" as a
  // key of its own, so the more specific routes have to win.
  routes.add({.method = "GET", .path = "/api/files/{fileKey...}", .handler = read_linked_file});
  routes.add({.method = "POST", .path = "/api/files/presigned-multipart-url", .writes = true,
              .handler = start_multipart_upload});
  // Public because the signature in the address stands in for a session. A stream handler takes
  // the body as it comes, so a large part is not held in memory.
  routes.add({.method = "PUT", .path = "/api/files/upload-part", .scope = Scope::Public, .writes = true,
              .stream_handler = receive_part});
  routes.add({.method = "POST", .path = "/api/files/complete-multipart-upload", .writes = true,
              .handler = complete_multipart_upload});
  routes.add({.method = "POST", .path = "/api/files/personal-presigned-url", .writes = true,
              .handler = personal_presigned_url});
  routes.add({.method = "PUT", .path = "/api/files/personal-upload", .scope = Scope::Public, .writes = true,
              .stream_handler = receive_personal_upload});
}

// A constant at namespace level, built when the program starts; this is how the module's tables
// and routes are announced, as nothing else here refers to it.
const ModuleRegistration registered{
    {.name = "file_storage", .migrations = kMigrations, .routes = declare_routes}};

}  // namespace
}  // namespace mavoli::service::tools::file_storage
