#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace mavoli::service {

// A request's JSON object with typed getters. Every way a body can be wrong (not JSON, not an object, a
// field missing, a field of the wrong type or too long) ends in HttpError 400 naming the field, before the
// handler has changed anything.
class JsonBody {
 public:
  static constexpr std::size_t kDefaultMaxTextLength = 100'000;

  // Throws HttpError 400 unless `text` is one JSON object.
  static JsonBody parse(std::string_view text);

  explicit JsonBody(nlohmann::json object) : object_(std::move(object)) {}

  bool has(std::string_view field) const;  // present and not null

  std::string require_string(std::string_view field, std::size_t max_length = kDefaultMaxTextLength) const;
  // Absent or null gives nullopt; present with another type is a 400.
  std::optional<std::string> optional_string(std::string_view field,
                                             std::size_t max_length = kDefaultMaxTextLength) const;
  std::int64_t require_integer(std::string_view field) const;
  std::optional<std::int64_t> optional_integer(std::string_view field) const;
  bool require_bool(std::string_view field) const;
  std::optional<bool> optional_bool(std::string_view field) const;
  const nlohmann::json& require_array(std::string_view field) const;
  const nlohmann::json& require_object(std::string_view field) const;

  const nlohmann::json& json() const { return object_; }

 private:
  const nlohmann::json* find(std::string_view field) const;  // nullptr when absent or null
  const nlohmann::json& require(std::string_view field) const;

  nlohmann::json object_;
};

}  // namespace mavoli::service
