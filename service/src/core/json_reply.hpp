#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mavoli::service {

// Writes `body` as the JSON answer with `status`.
void reply_json(httplib::Response& response, int status, const nlohmann::json& body);

// {"success": true, ...fields}. `fields` must be an object (or null for none).
void reply_success(httplib::Response& response, const nlohmann::json& fields = nullptr, int status = 200);

// {"success": true, "data": data}.
void reply_data(httplib::Response& response, const nlohmann::json& data);

// {"success": false, "error": error, "message"?: message, ...extra}.
void reply_failure(httplib::Response& response, int status, const std::string& error,
                   const std::optional<std::string>& message = std::nullopt,
                   const nlohmann::json& extra = nlohmann::json::object());

}  // namespace mavoli::service
