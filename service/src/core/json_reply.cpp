#include "json_reply.hpp"

namespace mavoli::service {

void reply_json(httplib::Response& response, int status, const nlohmann::json& body) {
  response.status = status;
  // Text reaches the database only through parsed JSON, but replacing bad UTF-8 here keeps a stray byte from
  // turning an answer into an exception.
  response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                       "application/json");
  response.set_header("Cache-Control", "no-store");
}

void reply_success(httplib::Response& response, const nlohmann::json& fields, int status) {
  nlohmann::json body = nlohmann::json::object();
  body["success"] = true;
  if (fields.is_object()) body.update(fields);
  reply_json(response, status, body);
}

void reply_data(httplib::Response& response, const nlohmann::json& data) {
  reply_success(response, {{"data", data}});
}

void reply_failure(httplib::Response& response, int status, const std::string& error,
                   const std::optional<std::string>& message, const nlohmann::json& extra) {
  nlohmann::json body = nlohmann::json::object();
  if (extra.is_object()) body.update(extra);
  body["success"] = false;
  body["error"] = error;
  if (message) body["message"] = *message;
  reply_json(response, status, body);
}

}  // namespace mavoli::service
