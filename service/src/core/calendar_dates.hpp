#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mavoli::service {

// Why a date text was refused: "blank" or "invalid_date".
struct DateParse {
  std::optional<std::string> value;  // the text as stored
  std::string error;
};

// A calendar date exactly as yyyy-MM-dd that exists in the calendar ("2024-02-29" yes, "2026-02-29" no).
DateParse parse_calendar_date(std::string_view text);

// An ISO instant with its zone ("2026-06-30T14:30:00Z", "2026-07-01T00:30:00.000+10:00"), stored as UTC
// with milliseconds: "2026-06-30T14:30:00.000Z".
DateParse parse_instant(std::string_view text);

}  // namespace mavoli::service
