/*
 * Checks date and date-time text by fixed character positions and reports a refusal as an error
 * word instead of throwing. Both parsers share one helper that tests digits and dashes before
 * converting them and then asks the calendar whether the day exists. A plain date is returned as
 * typed, while an instant is shifted to UTC and printed again in one fixed form.
 */
#include "calendar_dates.hpp"

#include <cctype>
#include <chrono>
#include <cstdio>

namespace mavoli::service {
namespace {

// The length test comes first, so a position beyond the end of a short text gives false instead of
// an out-of-range read.
bool digits_at(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Call it just for a range digits_at has accepted, since nothing is checked here.
int number_at(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// Empty text counts as blank too, because the loop finds nothing to object to.
bool blank(std::string_view text) {
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Ignores whatever follows the tenth character, which is why parse_calendar_date adds its own
// length test.
std::optional<std::chrono::year_month_day> date_at_start(std::string_view text) {
  if (text.size() < 10 || !digits_at(text, 0, 4) || text[4] != '-' || !digits_at(text, 5, 2) || text[7] != '-' ||
      !digits_at(text, 8, 2))
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(number_at(text, 0, 4)),
                                         std::chrono::month(static_cast<unsigned>(number_at(text, 5, 2))),
                                         std::chrono::day(static_cast<unsigned>(number_at(text, 8, 2)))};
  if (!date.ok()) return std::nullopt;
  return date;
}

}  // namespace

DateParse parse_calendar_date(std::string_view text) {
  if (blank(text)) return {std::nullopt, "blank"};
  if (text.size() != 10 || !date_at_start(text)) return {std::nullopt, "invalid_date"};
  return {std::string(text), ""};
}

DateParse parse_instant(std::string_view text) {
  using namespace std::chrono;
  if (blank(text)) return {std::nullopt, "blank"};
  const auto date = date_at_start(text);
  // yyyy-MM-ddTHH:mm[:ss[.fff...]] then Z or +HH:MM / -HH:MM
  if (!date || text.size() < 17 || (text[10] != 'T' && text[10] != 't') || !digits_at(text, 11, 2) ||
      text[13] != ':' || !digits_at(text, 14, 2))
    return {std::nullopt, "invalid_date"};
  const int hour = number_at(text, 11, 2);
  const int minute = number_at(text, 14, 2);
  int second = 0;
  int millisecond = 0;
  // Index 16 is just past yyyy-MM-ddTHH:mm, where either the seconds or the zone begins.
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    if (!digits_at(text, at + 1, 2)) return {std::nullopt, "invalid_date"};
    second = number_at(text, at + 1, 2);
    at += 3;
    if (at < text.size() && text[at] == '.') {
      std::size_t digits = 0;
      ++at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        // Digits after the third are consumed but dropped, so .1239 gives 123.
        if (digits < 3) millisecond = millisecond * 10 + (text[at] - '0');
        ++digits;
        ++at;
      }
      if (digits == 0) return {std::nullopt, "invalid_date"};
      // Scales a short fraction to milliseconds: .5 is read as 5 and becomes 500.
      for (std::size_t i = digits; i < 3; ++i) millisecond *= 10;
    }
  }
  if (hour > 23 || minute > 59 || second > 59) return {std::nullopt, "invalid_date"};
  int offset_minutes = 0;
  const auto zone = text.substr(at);
  if (zone == "Z" || zone == "z") {
    offset_minutes = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits_at(zone, 1, 2) && zone[3] == ':' &&
             digits_at(zone, 4, 2) && number_at(zone, 1, 2) <= 14 && number_at(zone, 4, 2) <= 59) {
    offset_minutes = (number_at(zone, 1, 2) * 60 + number_at(zone, 4, 2)) * (zone[0] == '-' ? -1 : 1);
  } else {
    return {std::nullopt, "invalid_date"};
  }
  // Subtracting the offset can move the date: 2026-07-01T00:30+10:00 has offset 600, so 30 - 600 =
  // -570 minutes from midnight, which is 14:30 on 2026-06-30.
  const auto utc = sys_days(*date) + hours(hour) + minutes(minute - offset_minutes) + seconds(second);
  // floor goes to the earlier day before 1970 as well, which keeps the time of day from turning
  // negative.
  const auto day = floor<days>(utc);
  const year_month_day ymd(day);
  const hh_mm_ss time(utc - day);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02ld:%02ld:%02lld.%03dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()), millisecond);
  return {std::string(buffer), ""};
}

}  // namespace mavoli::service
