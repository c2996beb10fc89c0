#include "json_body.hpp"

#include "http_error.hpp"

namespace mavoli::service {
namespace {

[[noreturn]] void wrong_type(std::string_view field, std::string_view type) {
  throw HttpError(400, "Field '" + std::string(field) + "' must be " + std::string(type));
}

std::string checked_text(const nlohmann::json& value, std::string_view field, std::size_t max_length) {
  if (!value.is_string()) wrong_type(field, "a string");
  const auto& text = value.get_ref<const std::string&>();
  if (text.size() > max_length) {
    throw HttpError(400, "Field '" + std::string(field) + "' is longer than " + std::to_string(max_length) +
                             " characters");
  }
  return text;
}

std::int64_t checked_integer(const nlohmann::json& value, std::string_view field) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(number);
  }
  wrong_type(field, "an integer");
}

}  // namespace

JsonBody JsonBody::parse(std::string_view text) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) throw HttpError(400, "Malformed JSON body");
  if (!parsed.is_object()) throw HttpError(400, "Request body must be a JSON object");
  return JsonBody(std::move(parsed));
}

const nlohmann::json* JsonBody::find(std::string_view field) const {
  const auto it = object_.find(field);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

const nlohmann::json& JsonBody::require(std::string_view field) const {
  const auto* value = find(field);
  if (value == nullptr) throw HttpError(400, "Missing field '" + std::string(field) + "'");
  return *value;
}

bool JsonBody::has(std::string_view field) const {
  return find(field) != nullptr;
}

std::string JsonBody::require_string(std::string_view field, std::size_t max_length) const {
  return checked_text(require(field), field, max_length);
}

std::optional<std::string> JsonBody::optional_string(std::string_view field, std::size_t max_length) const {
  const auto* value = find(field);
  if (value == nullptr) return std::nullopt;
  return checked_text(*value, field, max_length);
}

std::int64_t JsonBody::require_integer(std::string_view field) const {
  return checked_integer(require(field), field);
}

std::optional<std::int64_t> JsonBody::optional_integer(std::string_view field) const {
  const auto* value = find(field);
  if (value == nullptr) return std::nullopt;
  return checked_integer(*value, field);
}

bool JsonBody::require_bool(std::string_view field) const {
  const auto& value = require(field);
  if (!value.is_boolean()) wrong_type(field, "true or false");
  return value.get<bool>();
}

std::optional<bool> JsonBody::optional_bool(std::string_view field) const {
  const auto* value = find(field);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) wrong_type(field, "true or false");
  return value->get<bool>();
}

const nlohmann::json& JsonBody::require_array(std::string_view field) const {
  const auto& value = require(field);
  if (!value.is_array()) wrong_type(field, "a list");
  return value;
}

const nlohmann::json& JsonBody::require_object(std::string_view field) const {
  const auto& value = require(field);
  if (!value.is_object()) wrong_type(field, "an object");
  return value;
}

}  // namespace mavoli::service
