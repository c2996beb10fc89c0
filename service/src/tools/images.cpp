// Logos and cover photos of organisations and projects: upload and removal by their administrators, and the
// image addresses the interface builds from the stored keys (/api/organisations/image/<key>,
// /api/projects/image/<key>).

#include "tools/images.hpp"

#include <functional>
#include <optional>
#include <utility>

#include "core/content_types.hpp"
#include "core/http_error.hpp"
#include "core/image_types.hpp"
#include "core/json_reply.hpp"
#include "core/log_line.hpp"
#include "core/random_values.hpp"
#include "core/module.hpp"
#include "core/request_context.hpp"
#include "core/stored_file_response.hpp"
#include "core/stored_objects.hpp"

namespace mavoli::service::tools::images {
namespace {

using nlohmann::json;

// One picture at most, of at most 5 MiB, with its owner and kind as small text fields.
const FormLimits kImageForm{.max_file_bytes = 5 * 1024 * 1024, .max_files = 1, .max_field_bytes = 256, .max_fields = 8};

// What differs between organisation and project images: the table, the word in the keys and addresses, the
// field naming the owner, and who may see them. Who may change them (the owner's administrators, and for a
// project only while it is not archived) is stated with the routes.
struct ImageOwnerKind {
  std::string_view collection;  // "organisations" or "projects": table, key prefix and address word
  std::string_view id_field;    // "organisationId" or "projectId"
  Scope scope;                  // the scope of the routes that change the images
  // Whether the caller may see the owner's images.
  std::function<bool(const RequestContext&, const std::string&)> may_see;
  // The owner the route resolved, and the organisation whose storage its images count against.
  std::function<std::pair<std::string, std::string>(const Request&)> owner_of;
};

const ImageOwnerKind kOrganisationImages{
    "organisations", "organisationId", Scope::Organisation,
    [](const RequestContext& context, const std::string& id) { return context.organisation(id) != nullptr; },
    [](const Request& request) { return std::pair{request.organisation().id, request.organisation().id}; }};

const ImageOwnerKind kProjectImages{
    "projects", "projectId", Scope::Project,
    [](const RequestContext& context, const std::string& id) { return context.project(id) != nullptr; },
    [](const Request& request) { return std::pair{request.project().id, request.project().organisation_id}; }};

// The column of the kind of image; anything but "logo" or "photo" is refused before it comes near the SQL.
std::string_view image_column(std::string_view type) {
  if (type == "logo") return "logo_key";
  if (type == "photo") return "photo_key";
  throw HttpError(400, "Image type must be \"logo\" or \"photo\"");
}

std::string image_address(const ImageOwnerKind& kind, std::string_view key) {
  return "/api/" + std::string(kind.collection) + "/image/" + std::string(key);
}

// A field of the upload form, else of the query string, else of the JSON body (removals send both).
std::string request_field(Request& request, const std::string& name, ReceivedForm* form) {
  auto& exchange = request.exchange;
  if (form != nullptr) {
    if (auto value = form->field(name)) return *value;
  }
  if (const auto value = exchange.query(name)) return *value;
  if (!exchange.body().empty()) {
    const auto body = exchange.json();
    if (const auto value = body.optional_string(name, 64)) return *value;
  }
  throw HttpError(400, "Missing field " + name);
}

// Swaps the stored key of the owner's image inside one transaction and answers the key it replaced.
std::optional<std::string> replace_image_key(Connection& db, const ImageOwnerKind& kind,
                                             std::string_view column, const std::string& owner_id,
                                             const std::optional<std::string>& key) {
  // The table and column names come from the fixed tables above, never from the request.
  const std::string table(kind.collection);
  const std::string name(column);
  Transaction transaction(db);
  auto current = db.prepare("SELECT " + name + " FROM " + table + " WHERE id = ?1");
  current.bind_all(owner_id);
  if (!current.step()) throw HttpError(404, "Not found");
  auto previous = current.optional_text(0);
  db.prepare("UPDATE " + table + " SET " + name + " = ?1 WHERE id = ?2").bind_all(key, owner_id).run();
  transaction.commit();
  return previous;
}

void forget_object(Exchange& exchange, const std::optional<std::string>& key) {
  if (!key) return;
  forget_stored_object(exchange.db(), *key);
  forget_images(exchange.state.objects, {*key});
}

void upload_image(Request& request, const ImageOwnerKind& kind) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  auto& form = request.form();
  const auto [owner_id, organisation_id] = kind.owner_of(request);
  const auto type = request_field(request, "type", &form);
  const auto column = image_column(type);

  auto* file = form.file("file");
  if (!file) throw HttpError(400, "No file uploaded", "Send the image as the form field \"file\"");
  if (file->upload.size() == 0) throw HttpError(400, "The uploaded file is empty");
  const auto extension = sniffed_image_file_extension(file->upload.path());
  if (!extension) throw HttpError(400, "Only PNG, JPEG and WebP images are accepted");

  // Every upload gets a key of its own, so an address never shows an older picture from a cache.
  const auto key = std::string(kind.collection) + "/" + owner_id + "/" + type + "-" + random_hex(8) + "." +
                   std::string(*extension);
  if (!FileStore::is_valid_key(key)) throw HttpError(400, "Invalid " + std::string(kind.id_field));
  const bool of_project = kind.collection == "projects";
  const StoredObject object{key,
                            organisation_id,
                            of_project ? std::optional(owner_id) : std::nullopt,
                            context.user.id,
                            file->upload.size(),
                            std::string(content_type_for("image." + std::string(*extension)))};
  store_received_object(exchange.db(), exchange.state.objects, object, file->upload,
                        exchange.state.storage_limit_bytes);
  std::optional<std::string> previous;
  try {
    previous = replace_image_key(exchange.db(), kind, column, owner_id, key);
  } catch (...) {
    forget_object(exchange, key);
    throw;
  }
  forget_object(exchange, previous);
  reply_success(exchange.response, {{"imageUrl", image_address(kind, key)}});
}

void remove_image(Request& request, const ImageOwnerKind& kind) {
  auto& exchange = request.exchange;
  const auto owner_id = kind.owner_of(request).first;
  const auto column = image_column(request_field(request, "type", nullptr));
  forget_object(exchange, replace_image_key(exchange.db(), kind, column, owner_id, std::nullopt));
  reply_success(exchange.response, {{"imageUrl", nullptr}});
}

// Only a key that is the current logo or photo of something the caller can see is served; any other key is
// "not found", so the address reveals nothing about what else is stored.
void read_image(Request& request, const ImageOwnerKind& kind) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto key = request.param("key");
  if (!FileStore::is_valid_key(key)) throw HttpError(404, "Not found");
  auto owners = exchange.db().prepare("SELECT id FROM " + std::string(kind.collection) +
                                      " WHERE logo_key = ?1 OR photo_key = ?1");
  owners.bind_all(key);
  bool visible = false;
  while (!visible && owners.step()) visible = kind.may_see(context, owners.text(0));
  if (!visible) throw HttpError(404, "Not found");
  const auto path = exchange.state.objects.find(key);
  if (!path) throw HttpError(404, "Not found");
  send_stored_file(exchange.response, *path);
}

// The owner kind whose picture area ("organisations/<id>/…", "projects/<id>/…") holds `key`, with the
// owner's id; nullopt for a key in neither.
std::optional<std::pair<const ImageOwnerKind*, std::string>> image_area_of(std::string_view key) {
  for (const auto* kind : {&kOrganisationImages, &kProjectImages}) {
    const auto prefix = std::string(kind->collection) + "/";
    if (!key.starts_with(prefix)) continue;
    const auto rest = key.substr(prefix.size());
    return std::pair{kind, std::string(rest.substr(0, rest.find('/')))};
  }
  return std::nullopt;
}

std::vector<std::string> keys_of(Statement& rows) {
  std::vector<std::string> keys;
  while (rows.step()) {
    for (int column = 0; column < 2; ++column) {
      if (const auto key = rows.optional_text(column)) keys.push_back(*key);
    }
  }
  return keys;
}

}  // namespace

std::vector<std::string> organisation_image_keys(Connection& db, const std::string& organisation_id) {
  auto rows = db.prepare(
      "SELECT logo_key, photo_key FROM organisations WHERE id = ?1 "
      "UNION ALL SELECT logo_key, photo_key FROM projects WHERE organisation_id = ?1");
  rows.bind_all(organisation_id);
  return keys_of(rows);
}

std::vector<std::string> project_image_keys(Connection& db, const std::string& project_id) {
  auto rows = db.prepare("SELECT logo_key, photo_key FROM projects WHERE id = ?1");
  rows.bind_all(project_id);
  return keys_of(rows);
}

bool in_image_area(std::string_view key) {
  return image_area_of(key).has_value();
}

bool may_see_image_area(const RequestContext& context, std::string_view key) {
  const auto area = image_area_of(key);
  return !area || area->first->may_see(context, area->second);
}

void forget_images(const FileStore& objects, const std::vector<std::string>& keys) {
  for (const auto& key : keys) {
    if (auto removed = objects.remove(key); !removed) {
      log_line("images", "could not delete a stored image: " + removed.error().message);
    }
  }
}

namespace {

// Changes are for the owner's administrators (and, for a project, only while it is not archived); the owner
// is named by a field of the form, or of the query or JSON body for a removal.
void declare_routes(RouteTable& routes) {
  for (const auto* kind : {&kOrganisationImages, &kProjectImages}) {
    const auto base = "/api/" + std::string(kind->collection) + "/image";
    const auto owner = IdSource::body(std::string(kind->id_field));
    const bool of_organisation = kind->scope == Scope::Organisation;
    Route upload{.method = "POST",
                 .path = base,
                 .scope = kind->scope,
                 .writes = true,
                 .administrators_only = true,
                 .form = kImageForm,
                 .handler = [kind](Request& request) { upload_image(request, *kind); }};
    Route removal{.method = "DELETE",
                  .path = base,
                  .scope = kind->scope,
                  .writes = true,
                  .administrators_only = true,
                  .handler = [kind](Request& request) { remove_image(request, *kind); }};
    for (auto* route : {&upload, &removal}) {
      (of_organisation ? route->organisation_id : route->project_id) = owner;
      routes.add(std::move(*route));
    }
    routes.add({.method = "GET",
                .path = base + "/{key...}",
                .handler = [kind](Request& request) { read_image(request, *kind); }});
  }
}

const ModuleRegistration registered{{.name = "images", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::images
