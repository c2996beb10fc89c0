#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database.hpp"
#include "core/request_context.hpp"

namespace mavoli::service::tools::annotations {

// Markups drawn on a register document's pages and the comments on them. Positions inside
// `annotation_data` are fractions of the page, stored as the client sends them.

void create_annotation_tables(Connection& db);

// The seventeen markup kinds.
const std::vector<std::string_view>& annotation_types();

// The colour a markup of `type` takes when none is given.
std::string default_color(std::string_view type);

// "#RRGGBB".
bool is_hex_color(std::string_view text);

// The organisation a person marks up for in a project: the project's own organisation when they belong to
// it, otherwise the first organisation they belong to.
std::optional<std::string> markup_organisation(const RequestContext& context, const ProjectAccess& project);

// A stored markup as the interface reads it; `caller_id` decides `canEdit`.
struct AnnotationRow {
  std::string id, document_id, project_id, created_by;
  nlohmann::json json;
};

// The markups of a document, by page then creation; one markup by id within a document.
std::vector<AnnotationRow> document_annotations(Connection& db, std::string_view document_id, std::string_view caller_id);
std::optional<AnnotationRow> find_annotation(Connection& db, std::string_view document_id, std::string_view id,
                                             std::string_view caller_id);

// The markup kinds carried to a new revision: the review marks a reader still needs on the next issue.
// Measurements, calibrations and counts are left behind (they depend on the old sheet's geometry), as are
// mail markers and resolved markups.
bool carries_over(std::string_view type);

// Copies the open markups of the kinds that carry over from `from_document_id` to the new revision
// `to_document_id`, each pointing back at the revision it was first drawn on. Their comments stay behind.
// Returns how many were copied.
std::int64_t carry_over_annotations(Connection& db, std::string_view from_document_id, std::string_view from_label,
                                    std::string_view to_document_id);

// Inserts one markup (seeds and the benchmark data); its id.
struct NewAnnotation {
  std::string document_id, project_id, type;
  int page = 1;
  nlohmann::json data = nlohmann::json::object();
  std::string content, color;
  double opacity = 100;
  std::string status = "active";
  std::optional<std::string> created_by, organisation_id;
};
std::string insert_annotation(Connection& db, const NewAnnotation& annotation);
std::string insert_reply(Connection& db, std::string_view annotation_id, std::string_view content,
                         const std::optional<std::string>& created_by,
                         const std::optional<std::string>& organisation_id);

}  // namespace mavoli::service::tools::annotations
