// The object-storage area: GET and PUT of stored files under /storage/<key>, for signed-in users.

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/log_line.hpp"
#include "core/request_context.hpp"
#include "core/router.hpp"
#include "core/stored_file_response.hpp"
#include "tools/tool_modules.hpp"

namespace mavoli::service::tools::object_storage {
namespace {

std::string checked_key(const Exchange& exchange) {
  auto key = exchange.path_param(1);
  if (!FileStore::is_valid_key(key)) throw HttpError(400, "Invalid storage key");
  return key;
}

void read_object(Exchange& exchange) {
  require_user(exchange);
  const auto key = checked_key(exchange);
  const auto path = exchange.state.objects.find(key);
  if (!path) throw HttpError(404, "Not found");
  send_stored_file(exchange.response, *path);
}

void write_object(Exchange& exchange, const BodyStream& body) {
  require_user(exchange);
  const auto key = checked_key(exchange);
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
