/*
 * Turns database rows into the JSON records sent in answers, and converts opacity to stored text
 * and back. The markup and comment builders both embed the author object, read from the same row,
 * so a query that feeds them must also select the author and organisation columns under the names
 * used here.
 */
#include "tools/annotations/annotation_json.hpp"

#include <cmath>
#include <cstdio>

#include "tools/identity_json.hpp"

namespace mavoli::service::tools::annotations {

using nlohmann::json;

json person_json(Statement& row) {
  const auto id = row.optional_text("created_by");
  const auto organisation = row.optional_text("organisation_id");
  const auto avatar = row.optional_text("avatar_key");
  // The organisation object depends on its id alone; an id without a name gives an empty name, not
  // null.
  return {{"id", optional_json(id)},
          {"firstName", optional_json(row.optional_text("first_name"))},
          {"lastName", optional_json(row.optional_text("last_name"))},
          {"email", optional_json(row.optional_text("email"))},
          {"avatarUrl", storage_url(avatar)},
          {"avatarStorageKey", optional_json(avatar)},
          {"organisation", organisation ? json{{"id", *organisation},
                                               {"name", row.optional_text("organisation_name").value_or("")}}
                                        : json(nullptr)}};
}

json annotation_json(Statement& row) {
  // With exceptions turned off, malformed text parses to a discarded value. That value, like an
  // array or a null, fails the object test and becomes {}, so one bad row cannot break a whole
  // list.
  auto data = json::parse(row.text("annotation_data"), nullptr, false);
  if (!data.is_object()) data = json::object();
  return {{"id", row.text("id")},
          {"documentId", row.text("document_id")},
          {"annotationType", row.text("annotation_type")},
          {"pageNumber", row.integer("page_number")},
          {"annotationData", std::move(data)},
          {"content", row.text("content")},
          {"color", row.text("color")},
          {"opacity", opacity_value(row.text("opacity"))},
          {"status", row.text("status")},
          {"dateCreated", row.text("created_at")},
          {"dateModified", row.text("modified_at")},
          {"createdByUser", row.is_null("created_by") ? json(nullptr) : person_json(row)},
          {"replyCount", row.integer("reply_count")},
          {"sourceRevisionDocumentId", optional_json(row.optional_text("source_revision_document_id"))},
          {"sourceRevisionLabel", optional_json(row.optional_text("source_revision_label"))}};
}

json reply_json(Statement& row) {
  return {{"id", row.text("id")},
          {"annotationId", row.text("annotation_id")},
          {"content", row.text("content")},
          {"dateCreated", row.text("created_at")},
          {"dateModified", row.text("modified_at")},
          {"createdByUser", row.is_null("created_by") ? json(nullptr) : person_json(row)}};
}

// Keeps four significant digits: 37.5 gives "37.5" and 33.3333 gives "33.33".
std::string opacity_text(double opacity) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", opacity);
  return text;
}

json opacity_value(const std::string& stored) {
  double value = 100;
  try {
    // Empty or non-numeric text makes stod throw, and the answer is then 100, the column's own
    // default.
    value = std::stod(stored);
  } catch (const std::exception&) {
    return 100;
  }
  // The REAL column hands 75 back as "75.0"; the cast answers 75, while 37.5 stays a fraction.
  if (std::floor(value) == value) return static_cast<std::int64_t>(value);
  return value;
}

}  // namespace mavoli::service::tools::annotations
