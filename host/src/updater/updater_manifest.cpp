/*
 * Turns the manifest's JSON into a ReleaseManifest and then picks the release to offer. Parsing
 * checks the version, notes and date at once but keeps the package entries as raw JSON. Selection
 * compares versions first and validates only the entry it picks, so a broken entry for another
 * platform does not stop an update. The last two functions derive the file name and the trusted
 * comment from the chosen version and address.
 */
#include "updater_manifest.h"

#include <cctype>

namespace mavoli {
namespace {

bool is_https_address(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  return true;
}

// Reads exactly `count` digits and checks the bounds itself. "2024" builds up as 2, 20, 202, 2024.
// On a non-digit `value` is left half built, so it counts only when the result is true.
bool read_digits(std::string_view text, size_t pos, size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// 2024 and 2000 are leap years, 1900 is not.
bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` indexes the table, so it must be 1 to 12; the caller tests that earlier in the same
// condition.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

Failure manifest_error(const std::string& detail) {
  return Failure{"invalid update manifest: " + detail};
}

// A string field that may be absent or null; any other type is an error.
Expected<std::optional<std::string>> optional_string(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  // Absent and null become no value, while an empty string stays a value; callers decide whether
  // empty is acceptable.
  if (it == object.end() || it->is_null()) return std::optional<std::string>();
  if (!it->is_string()) return manifest_error(std::string(name) + " must be a string");
  return std::optional<std::string>(it->get<std::string>());
}

// `where` only names the entry in error texts. Version, notes and date come from the manifest,
// address and signature from the entry.
Expected<Release> release_from_entry(const ReleaseManifest& manifest, const nlohmann::json& entry,
                                     const std::string& where, const std::string& platform_key) {
  if (!entry.is_object()) return manifest_error(where + " must be an object");
  auto url = optional_string(entry, "url");
  if (!url) return Failure{url.error()};
  if (!url.value() || url.value()->empty()) return manifest_error(where + " has no url");
  // Plain http would let anyone on the way swap the package for an older signed one.
  if (!is_https_address(**url)) return manifest_error(where + " url is not an https address: " + **url);
  auto signature = optional_string(entry, "signature");
  if (!signature) return Failure{signature.error()};
  if (!signature.value() || signature.value()->empty()) return manifest_error(where + " has no signature");
  return Release{manifest.version_text, manifest.notes, manifest.pub_date, **url, **signature, platform_key};
}

}  // namespace

bool is_rfc3339_timestamp(std::string_view text) {
  int year, month, day, hour, minute, second;
  // The size test comes before the direct indexing, which reaches text[19]. 20 is the shortest
  // valid length, 19 characters plus "Z".
  if (!read_digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' ||
      !read_digits(text, 5, 2, month) || text[7] != '-' || !read_digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't') || !read_digits(text, 11, 2, hour) || text[13] != ':' ||
      !read_digits(text, 14, 2, minute) || text[16] != ':' || !read_digits(text, 17, 2, second)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  // 60 is a leap second, which RFC 3339 allows.
  if (hour > 23 || minute > 59 || second > 60) return false;

  // Position 19 follows the seconds. In "2024-05-01T10:20:30.5+02:00" the fraction moves it to 21,
  // and the six characters of the offset end exactly at the size, 27.
  size_t pos = 19;
  if (text[pos] == '.') {
    const size_t digits_start = ++pos;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    // A dot needs at least one digit after it.
    if (pos == digits_start) return false;
  }
  if (pos >= text.size()) return false;
  if (text[pos] == 'Z' || text[pos] == 'z') return pos + 1 == text.size();
  if (text[pos] != '+' && text[pos] != '-') return false;
  int offset_hour, offset_minute;
  // The length test runs first, which keeps text[pos + 3] in range and rejects trailing text.
  return pos + 6 == text.size() && read_digits(text, pos + 1, 2, offset_hour) && text[pos + 3] == ':' &&
         read_digits(text, pos + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

Expected<ReleaseManifest> parse_update_manifest(std::string_view json_text) {
  // With exceptions off, malformed input gives a discarded value, which has to be tested before
  // any other use.
  const auto json = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return manifest_error("not valid JSON");
  if (!json.is_object()) return manifest_error("not a JSON object");

  ReleaseManifest manifest;
  auto version = optional_string(json, "version");
  if (!version) return Failure{version.error()};
  if (!version.value()) return manifest_error("version is missing");
  const auto parsed = parse_version(**version);
  if (!parsed) return manifest_error("malformed version \"" + **version + "\"");
  manifest.version = *parsed;
  // The text is kept as published beside the parsed form, because the release is reported with
  // this exact spelling.
  manifest.version_text = **version;

  auto notes = optional_string(json, "notes");
  if (!notes) return Failure{notes.error()};
  manifest.notes = notes.value().value_or("");

  auto pub_date = optional_string(json, "pub_date");
  if (!pub_date) return Failure{pub_date.error()};
  if (pub_date.value() && !is_rfc3339_timestamp(**pub_date))
    return manifest_error("pub_date \"" + **pub_date + "\" is not an RFC 3339 date-time");
  manifest.pub_date = pub_date.value();

  if (auto platforms = json.find("platforms"); platforms != json.end() && !platforms->is_null()) {
    if (!platforms->is_object()) return manifest_error("platforms must be an object");
    manifest.platforms = *platforms;
  } else {
    // `platforms` stays null here, which is how select_update recognises this form. Missing or
    // mistyped fields are not reported yet, only when a newer version makes the entry matter.
    manifest.single_platform = nlohmann::json::object();
    for (const char* field : {"url", "signature"}) {
      if (auto it = json.find(field); it != json.end()) manifest.single_platform[field] = *it;
    }
  }
  return manifest;
}

Expected<std::optional<Release>> select_update(const ReleaseManifest& manifest, const Version& running,
                                               const std::vector<std::string>& platform_keys) {
  // An equal version counts as nothing to do, so the same release is not offered again.
  if (!(manifest.version > running)) return std::optional<Release>();
  if (manifest.platforms.is_null()) {
    auto release = release_from_entry(manifest, manifest.single_platform, "the manifest", "");
    if (!release) return Failure{release.error()};
    return std::optional<Release>(std::move(release).value());
  }
  // The order of the keys is the preference. Once a key is found its entry is final: if it is
  // invalid the result is an error, with no fallback to a later key.
  for (const auto& key : platform_keys) {
    if (auto entry = manifest.platforms.find(key); entry != manifest.platforms.end()) {
      auto release = release_from_entry(manifest, *entry, "platform " + key, key);
      if (!release) return Failure{release.error()};
      return std::optional<Release>(std::move(release).value());
    }
  }
  // Gives a list such as "linux-x86_64-deb, linux-x86_64".
  std::string looked_for;
  for (const auto& key : platform_keys) looked_for += (looked_for.empty() ? "" : ", ") + key;
  return Failure{"the update manifest has no package for this platform (looked for " + looked_for + ")"};
}

std::string package_file_name(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

// Staging compares this text exactly with the signature's comment, so spacing and version spelling
// matter: "Mavoli 1.2.3 mavoli_1.2.3_amd64.deb".
std::string release_trusted_comment(std::string_view version, std::string_view url) {
  return "Mavoli " + std::string(version) + " " + package_file_name(url);
}

}  // namespace mavoli
