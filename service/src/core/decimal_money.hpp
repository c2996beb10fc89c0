#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mavoli::service {

// An amount of money in hundredths (cents), exact: no binary fractions anywhere between the text a form
// sends and the text stored.
class Money {
 public:
  Money() = default;
  static Money from_cents(std::int64_t cents) { return Money(cents); }

  std::int64_t cents() const { return cents_; }
  // "1234.50", "-15.20", "0.00" (never "-0.00").
  std::string to_string() const;

  // `percent` of the amount ("12.5" percent), rounded half away from zero to the cent.
  Money percentage(std::string_view percent) const;

  Money operator+(Money other) const;
  bool operator==(const Money&) const = default;

 private:
  explicit Money(std::int64_t cents) : cents_(cents) {}
  std::int64_t cents_ = 0;
};

// Why a money text was refused: "blank", "not_a_number" or "too_many_decimals".
struct MoneyParse {
  std::optional<Money> amount;
  std::string error;
};

// A typed amount: spaces around it, an optional minus, an optional "$", thousands groups of three with
// commas, at most two decimals ("1,234.5", "$1,234.56", ".5", "-15.2").
MoneyParse parse_money(std::string_view text);

// A decimal text of any precision rounded half away from zero to two decimals ("2.345" gives "2.35",
// "-0.004" gives "0.00"); nullopt when it is not a plain decimal.
std::optional<std::string> round_money_text(std::string_view text);

Money sum_money(std::span<const Money> amounts);

}  // namespace mavoli::service
