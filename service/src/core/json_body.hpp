#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decimal_money.hpp"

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

  // The typed values below share one rule: a field that is absent, null, or a text of only spaces was not
  // given (nullopt from optional_*, 400 "Missing field" from require_*); anything else must be valid, or the
  // answer is 400 naming the field and what is wrong with it.
  bool given(std::string_view field) const;

  // An amount as text or number ("1,234.50", 1234.5), at most two decimals.
  std::optional<Money> optional_money(std::string_view field) const;
  Money require_money(std::string_view field) const;
  // A calendar date "yyyy-MM-dd".
  std::optional<std::string> optional_date(std::string_view field) const;
  std::string require_date(std::string_view field) const;
  // An ISO instant with zone, given back in UTC ("2026-06-30T14:30:00.000Z").
  std::optional<std::string> optional_instant(std::string_view field) const;
  std::string require_instant(std::string_view field) const;
  // One of `allowed` (exact words, such as "pending_approval").
  std::optional<std::string> optional_enum(std::string_view field, const std::vector<std::string_view>& allowed) const;
  std::string require_enum(std::string_view field, const std::vector<std::string_view>& allowed) const;
  // A nested object read with the same getters; its failures name the field as "address.city".
  std::optional<JsonBody> optional_nested(std::string_view field) const;
  JsonBody require_nested(std::string_view field) const;

  const nlohmann::json& json() const { return object_; }

 private:
  JsonBody(nlohmann::json object, std::string prefix) : object_(std::move(object)), prefix_(std::move(prefix)) {}
  const nlohmann::json* find(std::string_view field) const;  // nullptr when absent or null
  const nlohmann::json& require(std::string_view field) const;
  std::string name(std::string_view field) const { return prefix_ + std::string(field); }
  // The field's text when given (see given()); a value that is neither text nor number is a 400.
  std::optional<std::string> given_text(std::string_view field, bool numbers_allowed) const;
  [[noreturn]] void missing(std::string_view field) const;

  nlohmann::json object_;
  std::string prefix_;  // "address." inside a nested object
};

}  // namespace mavoli::service
