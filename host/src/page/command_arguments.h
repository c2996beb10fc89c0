// Reading numbers from a command's arguments. Numbers from the page may be fractions, huge, or
// beyond the range of the type a handler wants; converting those unchecked is undefined, so every
// handler reads whole numbers through here.
#pragma once

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace mavoli {

// `value` as a whole number within [min, max]; nullopt for anything else (other types, fractions,
// out of range). A fraction-free float such as 800.0 counts as whole.
inline std::optional<std::int64_t> whole_number_in(const nlohmann::json& value, std::int64_t min, std::int64_t max) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (max < 0 || number > static_cast<std::uint64_t>(max)) return std::nullopt;
    return static_cast<std::int64_t>(number) >= min ? std::optional<std::int64_t>(number) : std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number < min || number > max) return std::nullopt;
    return number;
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    if (!std::isfinite(number) || std::trunc(number) != number) return std::nullopt;
    if (number < static_cast<double>(min) || number > static_cast<double>(max)) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

}  // namespace mavoli
