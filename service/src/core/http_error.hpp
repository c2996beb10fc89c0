#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mavoli::service {

// A request that cannot be answered as asked. Thrown from inside a handler (by the body getters, the access
// checks or the handler itself) and turned by the router into the JSON failure answer
// {"success": false, "error": ..., "message"?: ...} with `status`, so every check reads as one line.
class HttpError : public std::runtime_error {
 public:
  HttpError(int status, std::string error, std::optional<std::string> message = std::nullopt,
            nlohmann::json extra = nlohmann::json::object())
      : std::runtime_error(error),
        status_(status),
        error_(std::move(error)),
        message_(std::move(message)),
        extra_(std::move(extra)) {}

  int status() const { return status_; }
  const std::string& error() const { return error_; }
  const std::optional<std::string>& message() const { return message_; }
  // Further top-level fields of the answer (for example `form` with per-field errors).
  const nlohmann::json& extra() const { return extra_; }

  // A header the answer carries besides the JSON (for example `Retry-After` on a 429 or 503).
  HttpError& with_header(std::string name, std::string value) {
    headers_.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }

 private:
  int status_;
  std::string error_;
  std::optional<std::string> message_;
  nlohmann::json extra_;
  std::vector<std::pair<std::string, std::string>> headers_;
};

}  // namespace mavoli::service
