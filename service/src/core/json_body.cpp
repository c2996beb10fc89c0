/*
 * Turns a request body into typed values or an HttpError 400. Getters look a field up through
 * find, which treats null as absent, and then check its type. Money, dates, instants and enum
 * words pass through given_text first, so blank text counts as not given there, while
 * require_string and optional_string hand it on unchanged. Their require_ forms call the optional_
 * twin and report a missing field when it yields nothing. Nested bodies carry a dotted prefix that
 * name() puts before the field in messages.
 */
#include "json_body.hpp"

#include <cctype>

#include "calendar_dates.hpp"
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

// nlohmann::json parses non-negative integers as unsigned and negative ones as signed, so both
// kinds are handled. 9223372036854775807 passes; one more is refused instead of wrapping to a
// negative number. 5.0 is a float and is refused too.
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
  // With exceptions off, bad JSON comes back as a discarded value, which the next check turns into
  // a 400 instead of a parse_error escaping to the caller.
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) throw HttpError(400, "Malformed JSON body");
  if (!parsed.is_object()) throw HttpError(400, "Request body must be a JSON object");
  return JsonBody(std::move(parsed));
}

// The pointer leads into object_, so it holds only as long as this body does.
const nlohmann::json* JsonBody::find(std::string_view field) const {
  const auto it = object_.find(field);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

const nlohmann::json& JsonBody::require(std::string_view field) const {
  const auto* value = find(field);
  if (value == nullptr) missing(field);
  return *value;
}

void JsonBody::missing(std::string_view field) const {
  throw HttpError(400, "Missing field '" + name(field) + "'");
}

bool JsonBody::has(std::string_view field) const {
  return find(field) != nullptr;
}

std::string JsonBody::require_string(std::string_view field, std::size_t max_length) const {
  return checked_text(require(field), name(field), max_length);
}

std::optional<std::string> JsonBody::optional_string(std::string_view field, std::size_t max_length) const {
  const auto* value = find(field);
  if (value == nullptr) return std::nullopt;
  return checked_text(*value, name(field), max_length);
}

std::int64_t JsonBody::require_integer(std::string_view field) const {
  return checked_integer(require(field), name(field));
}

std::optional<std::int64_t> JsonBody::optional_integer(std::string_view field) const {
  const auto* value = find(field);
  if (value == nullptr) return std::nullopt;
  return checked_integer(*value, name(field));
}

bool JsonBody::require_bool(std::string_view field) const {
  const auto& value = require(field);
  if (!value.is_boolean()) wrong_type(name(field), "true or false");
  return value.get<bool>();
}

std::optional<bool> JsonBody::optional_bool(std::string_view field) const {
  const auto* value = find(field);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) wrong_type(name(field), "true or false");
  return value->get<bool>();
}

// Returns a reference into this body, not a copy: the JsonBody must outlive its use. An empty list
// is accepted.
const nlohmann::json& JsonBody::require_array(std::string_view field) const {
  const auto& value = require(field);
  if (!value.is_array()) wrong_type(name(field), "a list");
  return value;
}

const nlohmann::json& JsonBody::require_object(std::string_view field) const {
  const auto& value = require(field);
  if (!value.is_object()) wrong_type(name(field), "an object");
  return value;
}

}  // namespace mavoli::service

namespace mavoli::service {
namespace {

[[noreturn]] void invalid(const std::string& field, std::string_view what) {
  throw HttpError(400, "Field '" + field + "' " + std::string(what));
}

// An empty text is blank as well, since the loop finds nothing against it. The cast is needed
// because std::isspace is undefined for negative char values, which UTF-8 bytes can be.
bool blank_text(const std::string& text) {
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

// Blankness is checked before length, so 300 spaces count as not given and not as too long. An
// allowed number is handed on as its JSON text, 1234.5 as "1234.5", so that numbers and typed text
// go through the same parser afterwards.
std::optional<std::string> JsonBody::given_text(std::string_view field, bool numbers_allowed) const {
  const auto* value = find(field);
  if (value == nullptr) return std::nullopt;
  if (value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    if (blank_text(text)) return std::nullopt;
    if (text.size() > 200) invalid(name(field), "is too long");
    return text;
  }
  if (numbers_allowed && value->is_number()) return value->dump();
  wrong_type(name(field), numbers_allowed ? "a number or a text" : "a text");
}

// Looks at presence only and does not throw for a wrong type: 0, false and an empty list all count
// as given.
bool JsonBody::given(std::string_view field) const {
  const auto* value = find(field);
  return value != nullptr && !(value->is_string() && blank_text(value->get_ref<const std::string&>()));
}

std::optional<Money> JsonBody::optional_money(std::string_view field) const {
  const auto text = given_text(field, true);
  if (!text) return std::nullopt;
  const auto parsed = parse_money(*text);
  // An amount of zero is still a present optional and is returned. Without an amount, the call
  // below throws, so no return has to follow it.
  if (parsed.amount) return parsed.amount;
  invalid(name(field), parsed.error == "too_many_decimals" ? "has more than two decimals" : "is not an amount");
}

Money JsonBody::require_money(std::string_view field) const {
  // Nothing here means absent, null or blank; an invalid amount has already thrown inside
  // optional_money and is not reported as missing.
  if (auto amount = optional_money(field)) return *amount;
  missing(field);
}

std::optional<std::string> JsonBody::optional_date(std::string_view field) const {
  const auto text = given_text(field, false);
  if (!text) return std::nullopt;
  auto parsed = parse_calendar_date(*text);
  if (!parsed.value) invalid(name(field), "is not a date (yyyy-MM-dd)");
  // Hands back the parser's value, not the text as it was sent.
  return parsed.value;
}

std::string JsonBody::require_date(std::string_view field) const {
  if (auto date = optional_date(field)) return *date;
  missing(field);
}

std::optional<std::string> JsonBody::optional_instant(std::string_view field) const {
  const auto text = given_text(field, false);
  if (!text) return std::nullopt;
  auto parsed = parse_instant(*text);
  if (!parsed.value) invalid(name(field), "is not a date and time with its zone");
  return parsed.value;
}

std::string JsonBody::require_instant(std::string_view field) const {
  if (auto instant = optional_instant(field)) return *instant;
  missing(field);
}

std::optional<std::string> JsonBody::optional_enum(std::string_view field,
                                                   const std::vector<std::string_view>& allowed) const {
  const auto text = given_text(field, false);
  if (!text) return std::nullopt;
  for (const auto word : allowed) {
    // The match is exact: case counts and surrounding spaces are not trimmed, so " draft" does not
    // match "draft".
    if (*text == word) return text;
  }
  std::string list;
  // Joins the words for the message: "draft" and "sent" become "draft, sent".
  for (const auto word : allowed) list += (list.empty() ? "" : ", ") + std::string(word);
  invalid(name(field), "must be one of " + list);
}

std::string JsonBody::require_enum(std::string_view field, const std::vector<std::string_view>& allowed) const {
  if (auto word = optional_enum(field, allowed)) return *word;
  missing(field);
}

std::optional<JsonBody> JsonBody::optional_nested(std::string_view field) const {
  const auto* value = find(field);
  if (value == nullptr) return std::nullopt;
  if (!value->is_object()) wrong_type(name(field), "an object");
  // Copies the inner object, so the nested body may outlive this one. Prefixes add up: "geo" read
  // inside "address" gets the prefix "address.geo.".
  return JsonBody(*value, name(field) + ".");
}

JsonBody JsonBody::require_nested(std::string_view field) const {
  // The move spares a second copy of the nested JSON tree.
  if (auto nested = optional_nested(field)) return std::move(*nested);
  missing(field);
}

}  // namespace mavoli::service
