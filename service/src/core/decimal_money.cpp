/*
 * Turns decimal text into whole cents, adds such amounts, takes percentages of them and writes
 * them back as text. parse_plain yields the digits as one integer plus a scale, and cents_of
 * brings that to hundredths. parse_money strips the dollar sign and commas first and refuses a
 * third decimal, while round_money_text rounds it away. Sums are formed in 128 bits and narrowed
 * by checked, which throws std::overflow_error; the two text readers catch it and report a refusal
 * instead.
 */
#include "decimal_money.hpp"

#include <cctype>
#include <limits>
#include <stdexcept>

namespace mavoli::service {
namespace {

using Wide = __int128;

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// True for empty text as well, so callers that need at least one digit test for that themselves.
bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A plain decimal ("-12.3456"): its digits as one integer and how many of them are decimals.
struct Decimal {
  bool negative = false;
  Wide digits = 0;
  int scale = 0;
};

std::optional<Decimal> parse_plain(std::string_view text) {
  Decimal decimal;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    decimal.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const auto point = text.find('.');
  const auto whole = text.substr(0, point);
  const auto fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  // One side of the point may be missing its digits but not both, so ".5" passes and "." does not;
  // the next check refuses "5." too.
  if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction)) return std::nullopt;
  if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
  // Thirty digits stay below 10^30, which leaves room in 128 bits for the later scaling by up to
  // 100.
  if (whole.size() + fraction.size() > 30) return std::nullopt;
  for (const char c : whole) decimal.digits = decimal.digits * 10 + (c - '0');
  for (const char c : fraction) decimal.digits = decimal.digits * 10 + (c - '0');
  decimal.scale = static_cast<int>(fraction.size());
  return decimal;
}

Wide power_of_ten(int exponent) {
  Wide value = 1;
  for (int i = 0; i < exponent; ++i) value *= 10;
  return value;
}

// numerator / denominator (denominator > 0), rounded half away from zero.
Wide divide_rounding(Wide numerator, Wide denominator) {
  const bool negative = numerator < 0;
  const Wide magnitude = negative ? -numerator : numerator;
  Wide quotient = magnitude / denominator;
  // Doubling the remainder compares it with half the denominator without fractions: 2345 / 10
  // gives 234 remainder 5, and 5 * 2 >= 10 makes it 235. Working on the magnitude is what sends
  // negative halves away from zero as well.
  if ((magnitude % denominator) * 2 >= denominator) ++quotient;
  return negative ? -quotient : quotient;
}

std::int64_t checked(Wide cents) {
  if (cents > std::numeric_limits<std::int64_t>::max() || cents < std::numeric_limits<std::int64_t>::min())
    throw std::overflow_error("amount out of range");
  return static_cast<std::int64_t>(cents);
}

std::int64_t cents_of(const Decimal& decimal) {
  const Wide signed_digits = decimal.negative ? -decimal.digits : decimal.digits;
  // With up to two decimals the value is only scaled up, so it stays exact: "12.5" is 125 with
  // scale 1, and 125 * 10 gives 1250 cents.
  if (decimal.scale <= 2) return checked(signed_digits * power_of_ten(2 - decimal.scale));
  return checked(divide_rounding(signed_digits, power_of_ten(decimal.scale - 2)));
}

}  // namespace

std::string Money::to_string() const {
  const bool negative = cents_ < 0;
  // Widened before negation, because the lowest 64-bit value has no positive counterpart in 64
  // bits.
  const auto magnitude = negative ? -static_cast<Wide>(cents_) : static_cast<Wide>(cents_);
  const auto whole = static_cast<unsigned long long>(magnitude / 100);
  const auto fraction = static_cast<int>(magnitude % 100);
  // The sign comes from the cents, not from the whole part, which is 0 for -5 cents ("-0.05").
  std::string text = negative ? "-" : "";
  text += std::to_string(whole);
  text += '.';
  text += static_cast<char>('0' + fraction / 10);
  text += static_cast<char>('0' + fraction % 10);
  return text;
}

Money Money::percentage(std::string_view percent) const {
  const auto rate = parse_plain(trim(percent));
  if (!rate) throw std::invalid_argument("not a percentage: " + std::string(percent));
  const Wide signed_rate = rate->negative ? -rate->digits : rate->digits;
  // The divisor joins the 100 of "percent" with the scale of the rate: 12.5 percent of 1000 cents
  // is 1000 * 125 / (100 * 10) = 125 cents.
  return Money(checked(divide_rounding(static_cast<Wide>(cents_) * signed_rate, 100 * power_of_ten(rate->scale))));
}

Money Money::operator+(Money other) const {
  return Money(checked(static_cast<Wide>(cents_) + other.cents_));
}

MoneyParse parse_money(std::string_view text) {
  text = trim(text);
  if (text.empty()) return {std::nullopt, "blank"};
  std::string plain;
  if (text.front() == '-') {
    plain += '-';
    text.remove_prefix(1);
  }
  if (!text.empty() && text.front() == '$') text.remove_prefix(1);
  const auto point = text.find('.');
  const auto whole = text.substr(0, point);
  // Thousands groups: when the whole part has commas, every group after the first has exactly three digits.
  if (whole.find(',') != std::string_view::npos) {
    std::size_t start = 0;
    bool first = true;
    while (true) {
      const auto comma = whole.find(',', start);
      const auto group = whole.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      // "1,234,567" is rebuilt as "1234567"; "1234,567", "1,23" and ",123" are refused.
      if (group.empty() || !all_digits(group) || (first ? group.size() > 3 : group.size() != 3))
        return {std::nullopt, "not_a_number"};
      plain += group;
      first = false;
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  } else {
    plain += whole;
  }
  if (point != std::string_view::npos) plain += text.substr(point);
  const auto decimal = parse_plain(plain);
  // parse_plain accepts a leading plus, which a typed amount may not have.
  if (!decimal || plain.find('+') != std::string::npos) return {std::nullopt, "not_a_number"};
  // Counts written decimals, zeros included, so "1.500" is refused rather than shortened.
  if (decimal->scale > 2) return {std::nullopt, "too_many_decimals"};
  try {
    return {Money::from_cents(cents_of(*decimal)), ""};
  } catch (const std::overflow_error&) {
    return {std::nullopt, "not_a_number"};
  }
}

std::optional<std::string> round_money_text(std::string_view text) {
  const auto decimal = parse_plain(trim(text));
  if (!decimal) return std::nullopt;
  try {
    return Money::from_cents(cents_of(*decimal)).to_string();
  } catch (const std::overflow_error&) {
    return std::nullopt;
  }
}

// An empty span gives zero. Each partial sum is range-checked, so an overflow midway throws even
// if later negative amounts would bring the total back.
Money sum_money(std::span<const Money> amounts) {
  Money total;
  for (const auto& amount : amounts) total = total + amount;
  return total;
}

}  // namespace mavoli::service
