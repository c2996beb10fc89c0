// The object-storage area: /storage/<key> for signed-in users. Every stored file has a record (key,
// organisation, project, uploader, size, type), and the record decides who may read, replace or delete it:
// - a file of a project: people who reach the project read it; members store into a project that is not
//   archived;
// - a file of an organisation (no project): its members read and store; pictures of an organisation or a
//   project are read by everyone who can see their owner and written only through the picture routes;
// - a file of no organisation belongs to the person who stored it (under users/<their id>/); a current
//   avatar is shown to every signed-in user.
// A key is stored once (a second PUT is 409), and an organisation's files, or one person's own, stay within
// the storage limit (403).

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/module.hpp"
#include "core/request_context.hpp"
#include "core/stored_file_response.hpp"
#include "core/stored_objects.hpp"
#include "core/upload_reader.hpp"
#include "tools/images.hpp"
#include "tools/stored_object_access.hpp"

namespace mavoli::service::tools::object_storage {
namespace {

std::string checked_key(const Request& request) {
  auto key = request.param("key");
  if (!FileStore::is_valid_key(key)) throw HttpError(400, "Invalid storage key");
  return key;
}

bool is_personal_key_of(std::string_view key, std::string_view user_id) {
  return key.starts_with("users/" + std::string(user_id) + "/");
}

// A type as the client declares it ("image/png"); anything else is stored as plain bytes.
std::string declared_type(const Exchange& exchange) {
  auto type = exchange.query("contentType").value_or(exchange.request.get_header_value("Content-Type"));
  const auto slash = type.find('/');
  const bool plausible = type.size() <= 127 && slash != std::string::npos && slash > 0 && slash + 1 < type.size() &&
                         type.find_first_of("\r\n\"\\") == std::string::npos;
  return plausible ? type : "application/octet-stream";
}

// The record a new file would get: whose it is and where it counts. HttpError when the caller may not store
// there.
StoredObject new_object(const RequestContext& context, const Exchange& exchange, const std::string& key) {
  if (images::in_image_area(key)) {
    throw HttpError(403, "Access denied", "Pictures are changed through the settings of their owner");
  }
  StoredObject object{key, std::nullopt, std::nullopt, context.user.id, 0, declared_type(exchange)};
  const auto organisation_id = exchange.query("organisationId");
  const auto project_id = exchange.query("projectId");
  if (key.starts_with("users/")) {
    if (!is_personal_key_of(key, context.user.id) || organisation_id || project_id) {
      throw HttpError(403, "Access denied", "Only the user may store files in their own area");
    }
    return object;
  }
  if (project_id) {
    if (!organisation_id) throw HttpError(400, "organisationId is required with projectId");
    const auto& project = require_project_member(context, *organisation_id, *project_id);
    require_writable(project);
    object.organisation_id = project.organisation_id;
    object.project_id = project.id;
    return object;
  }
  if (organisation_id) {
    object.organisation_id = require_org_member(context, *organisation_id).id;
    return object;
  }
  throw HttpError(403, "Access denied",
                  "Files outside your own area (users/<your id>/) name their organisation and project");
}

void read_object(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto key = checked_key(request);
  // "Not found" rather than "forbidden", so the address reveals nothing about what else is stored.
  const auto object = find_stored_object(exchange.db(), key);
  if (!object || !may_read_stored_object(context, exchange.db(), *object)) throw HttpError(404, "Not found");
  const auto path = exchange.state.objects.find(key);
  if (!path) throw HttpError(404, "Not found");
  send_stored_file(exchange.response, *path);
}

// The body is received into a temporary file as it arrives, never held in memory, and put in place only
// once it is complete, within the limit and recorded: a refused or cut-off upload leaves nothing behind.
void write_object(Request& request, const BodyStream& body) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto key = checked_key(request);
  auto object = new_object(context, exchange, key);
  auto& db = exchange.db();
  const auto& objects = exchange.state.objects;
  if (find_stored_object(db, key) || objects.find(key) || objects.conflicts(key)) {
    throw HttpError(409, "A file with this key already exists");
  }
  const auto area = storage_area_of(object);
  const auto limit = exchange.state.storage_limit_bytes;
  // Refused before a byte is read when the announced size does not fit; a body without one is counted as
  // it comes and cut off where it stops fitting.
  require_storage_room(db, area, exchange.declared_body_length(), limit);
  const auto room = limit - storage_used(db, area);

  auto upload = receive_upload(body, objects.upload_folder(), room, storage_full(area));
  // Checked again with the record: another upload may have filled the area meanwhile.
  store_received_object(db, objects, object, upload, limit);
  reply_success(exchange.response, {{"key", key}, {"size", upload.size()}});
}

void delete_object(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto key = checked_key(request);
  auto& db = exchange.db();
  const auto object = find_stored_object(db, key);
  if (!object || !may_read_stored_object(context, db, *object)) throw HttpError(404, "Not found");
  if (is_managed_elsewhere(db, *object)) {
    throw HttpError(403, "Access denied", "Pictures and avatars are changed through their settings");
  }
  if (!may_delete_stored_object(context, *object)) {
    throw HttpError(403, "Access denied", "Only who stored the file or an administrator may delete it");
  }
  Transaction transaction(db);
  forget_stored_object(db, key);
  transaction.commit();
  if (auto removed = exchange.state.objects.remove(key); !removed) throw std::runtime_error(removed.error().message);
  reply_success(exchange.response);
}

// Signed-in users only; the stored record, not the route, decides whose file it is (see the top of the file).
void declare_routes(RouteTable& routes) {
  routes.add({.method = "GET", .path = "/storage/{key...}", .handler = read_object});
  routes.add({.method = "PUT", .path = "/storage/{key...}", .writes = true, .stream_handler = write_object});
  routes.add({.method = "DELETE", .path = "/storage/{key...}", .writes = true, .handler = delete_object});
}

const ModuleRegistration registered{{.name = "object_storage", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::object_storage
