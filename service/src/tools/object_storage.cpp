// The object-storage area: GET and PUT of stored files under /storage/<key>, for signed-in users.

#include <fstream>
#include <memory>

#include "core/content_types.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/log_line.hpp"
#include "core/request_context.hpp"
#include "core/router.hpp"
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
  auto file = std::make_shared<std::ifstream>(*path, std::ios::binary);
  std::error_code error;
  const auto size = std::filesystem::file_size(*path, error);
  if (!*file || error) throw HttpError(404, "Not found");

  // Stored files come from users: never let a browser run one as a page of this origin.
  exchange.response.set_header("Content-Security-Policy", "sandbox; default-src 'none'");
  exchange.response.set_header("X-Content-Type-Options", "nosniff");
  exchange.response.set_header("Cache-Control", "private, no-cache");
  exchange.response.set_content_provider(
      size, std::string(content_type_for(*path)),
      [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::vector<char> buffer(std::min<std::size_t>(length, 64 * 1024));
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = file->gcount();
        if (got <= 0) return false;
        return sink.write(buffer.data(), static_cast<std::size_t>(got));
      });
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
