// The object-storage area: GET and PUT of stored files under /storage/<key>, for signed-in users.
// Keys in an owner's area follow that owner's access: organisations/<id>/… and projects/<id>/… (their
// pictures) are read only by people who can see the organisation or reach the project and are written
// only through the picture routes; users/<id>/… is written only by that user.

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/log_line.hpp"
#include "core/request_context.hpp"
#include "core/router.hpp"
#include "core/stored_file_response.hpp"
#include "tools/images.hpp"
#include "tools/tool_modules.hpp"

namespace mavoli::service::tools::object_storage {
namespace {

std::string checked_key(const Exchange& exchange) {
  auto key = exchange.path_param(1);
  if (!FileStore::is_valid_key(key)) throw HttpError(400, "Invalid storage key");
  return key;
}

// "Not found" rather than "forbidden", so the address reveals nothing about what else is stored.
void require_read_access(const RequestContext& context, std::string_view key) {
  if (!images::may_see_image_area(context, key)) throw HttpError(404, "Not found");
}

void require_write_access(const RequestContext& context, std::string_view key) {
  if (images::in_image_area(key)) {
    throw HttpError(403, "Access denied", "Pictures are changed through the settings of their owner");
  }
  const std::string own_area = "users/" + context.user.id + "/";
  if (key.starts_with("users/") && !key.starts_with(own_area)) {
    throw HttpError(403, "Access denied", "Only the user may store files in their own area");
  }
}

void read_object(Exchange& exchange) {
  const auto context = require_user(exchange);
  const auto key = checked_key(exchange);
  require_read_access(context, key);
  const auto path = exchange.state.objects.find(key);
  if (!path) throw HttpError(404, "Not found");
  send_stored_file(exchange.response, *path);
}

void write_object(Exchange& exchange, const BodyStream& body) {
  const auto context = require_user(exchange);
  const auto key = checked_key(exchange);
  require_write_access(context, key);
  if (exchange.state.objects.conflicts(key))
    throw HttpError(409, "Storage key conflicts with an existing object");
  auto writer = exchange.state.objects.begin_write(key);
  if (!writer) throw std::runtime_error(writer.error().message);
  bool write_failed = false;
  const bool complete = body([&](const char* data, std::size_t size) {
    if (!writer->write(data, size)) write_failed = true;
    return !write_failed;
  });
  if (write_failed) throw std::runtime_error("cannot write object " + key);
  if (!complete) throw HttpError(400, "Upload was incomplete");
  auto size = writer->commit();
  if (!size) throw std::runtime_error(size.error().message);
  reply_success(exchange.response, {{"key", key}, {"size", *size}});
}

}  // namespace

void register_routes(Router& router) {
  router.get("/storage/(.*)", read_object);
  router.put_stream("/storage/(.*)", write_object);
}

}  // namespace mavoli::service::tools::object_storage
