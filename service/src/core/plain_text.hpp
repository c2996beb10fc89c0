#pragma once

#include <string>
#include <string_view>

namespace mavoli::service {

// Small text helpers for what people type into forms and search boxes.

// Without leading and trailing spaces, tabs and line breaks.
std::string trimmed(std::string_view text);

// ASCII letters in lower case; other bytes (including UTF-8 sequences) unchanged.
std::string ascii_lower(std::string_view text);

// Whether `needle` occurs in `haystack`, ignoring the case of ASCII letters. An empty needle is found.
bool contains_ignoring_case(std::string_view haystack, std::string_view needle);

// One line: every run of control characters (line breaks, tabs, ...) and spaces becomes a single space, and
// the ends are trimmed. For text that ends up in a header or a log line, where a line break would start a
// new one.
std::string single_line(std::string_view text);

}  // namespace mavoli::service
