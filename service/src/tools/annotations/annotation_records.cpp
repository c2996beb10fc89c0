/*
 * Creates the markup and comment tables and holds the queries that read, insert and copy their
 * rows. Reads share one SELECT and pass each row through a single reader, which builds the JSON
 * and adds the caller's edit right. Inserts make a random id and leave the timestamps to the
 * column defaults, while carrying markups to a new revision copies rows inside SQL and keeps their
 * original times. No function here opens a transaction, so a caller that needs several writes to
 * succeed or fail together must hold one.
 */
#include "tools/annotations/annotation_records.hpp"

#include <cmath>
#include <map>

#include "core/random_values.hpp"
#include "tools/annotations/annotation_json.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::annotations {
namespace {

using nlohmann::json;

// The aliases are the column names that person_json and annotation_json read, so renaming one here
// breaks them. LEFT JOIN keeps markups whose author or organisation is gone, and counting comments
// in a subquery keeps one row per markup. The trailing space lets callers append their WHERE
// directly.
constexpr std::string_view kSelect =
    "SELECT a.id, a.document_id, a.project_id, a.annotation_type, a.page_number, a.annotation_data, a.content, "
    "  a.color, a.opacity, a.status, a.created_at, a.modified_at, a.source_revision_document_id, "
    "  a.source_revision_label, a.created_by, u.first_name, u.last_name, u.email, u.avatar_key, "
    "  a.creator_organisation_id AS organisation_id, o.name AS organisation_name, "
    "  (SELECT count(*) FROM document_annotation_replies r WHERE r.annotation_id = a.id) AS reply_count "
    "FROM document_annotations a LEFT JOIN users u ON u.id = a.created_by "
    "LEFT JOIN organisations o ON o.id = a.creator_organisation_id ";

AnnotationRow read_row(Statement& row, std::string_view caller_id) {
  AnnotationRow r;
  r.id = row.text("id");
  r.document_id = row.text("document_id");
  r.project_id = row.text("project_id");
  r.created_by = row.optional_text("created_by").value_or("");
  r.json = annotation_json(row);
  // A deleted author leaves created_by NULL, read here as an empty string. Without the emptiness
  // test, an empty caller_id would equal it and gain the edit right.
  r.json["canEdit"] = !r.created_by.empty() && r.created_by == caller_id;
  return r;
}

}  // namespace

// Plain CREATE TABLE fails if the table exists, so this runs once per database. Under the foreign
// keys, deleting a document or project takes its markups and their comments along, while deleting
// a user or organisation only clears the reference.
void create_annotation_tables(Connection& db) {
  db.exec(R"sql(
-- Markups on the pages of register documents. Geometry and style live in annotation_data (JSON, positions as
-- fractions of the page). A markup carried over from an earlier revision names the revision it was drawn on.
CREATE TABLE document_annotations (
  id TEXT PRIMARY KEY,
  document_id TEXT NOT NULL REFERENCES stored_documents (id) ON DELETE CASCADE,
  project_id TEXT NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
  annotation_type TEXT NOT NULL,
  page_number INTEGER NOT NULL CHECK (page_number >= 1),
  annotation_data TEXT NOT NULL DEFAULT '{}',
  content TEXT NOT NULL DEFAULT '',
  color TEXT NOT NULL,
  opacity REAL NOT NULL DEFAULT 100 CHECK (opacity >= 0 AND opacity <= 100),
  status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active', 'resolved')),
  created_by TEXT REFERENCES users (id) ON DELETE SET NULL,
  creator_organisation_id TEXT REFERENCES organisations (id) ON DELETE SET NULL,
  source_revision_document_id TEXT REFERENCES stored_documents (id) ON DELETE SET NULL,
  source_revision_label TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  modified_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX document_annotations_by_document ON document_annotations (document_id, page_number, created_at);
CREATE INDEX document_annotations_by_project ON document_annotations (project_id, created_by);

CREATE TABLE document_annotation_replies (
  id TEXT PRIMARY KEY,
  annotation_id TEXT NOT NULL REFERENCES document_annotations (id) ON DELETE CASCADE,
  content TEXT NOT NULL,
  created_by TEXT REFERENCES users (id) ON DELETE SET NULL,
  creator_organisation_id TEXT REFERENCES organisations (id) ON DELETE SET NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now')),
  modified_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX document_annotation_replies_by_annotation ON document_annotation_replies (annotation_id, created_at);
)sql");
}

const std::vector<std::string_view>& annotation_types() {
  static const std::vector<std::string_view> kTypes = {
      "highlight", "text", "note", "rectangle", "circle", "cloud", "polygon", "polyline", "arrow",
      "line", "ink", "stamp", "pin", "measurement", "count", "comment", "mail"};
  return kTypes;
}

std::string default_color(std::string_view type) {
  static const std::map<std::string_view, std::string_view> kColors = {
      {"highlight", "#FFFF00"}, {"text", "#FF6B6B"},    {"rectangle", "#4ECDC4"}, {"circle", "#45B7D1"},
      {"arrow", "#96CEB4"},     {"line", "#FFEAA7"},    {"note", "#DDA0DD"},      {"cloud", "#98D8C8"},
      {"polygon", "#E8A87C"},   {"polyline", "#D4A574"}, {"ink", "#F7DC6F"},      {"comment", "#FF6B6B"},
      {"mail", "#4ECDC4"},      {"pin", "#FF6B6B"},     {"measurement", "#FF0000"}, {"count", "#FF0000"},
      {"stamp", "#FF0000"}};
  const auto it = kColors.find(type);
  // A type outside the table gets red instead of an error.
  return std::string(it == kColors.end() ? "#FF0000" : it->second);
}

bool is_hex_color(std::string_view text) {
  // The length test comes first, so reading text[0] is valid even for empty input; short forms
  // such as "#FFF" are refused.
  if (text.size() != 7 || text[0] != '#') return false;
  for (std::size_t i = 1; i < 7; ++i) {
    // isxdigit is undefined for negative values, which a plain char can hold for non-ASCII bytes,
    // hence the cast.
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// Being listed in the context is not enough: both steps also require is_member. A person who
// belongs to no organisation gets nullopt.
std::optional<std::string> markup_organisation(const RequestContext& context, const ProjectAccess& project) {
  if (const auto* own = context.organisation(project.organisation_id); own != nullptr && own->is_member)
    return own->id;
  for (const auto& organisation : context.organisations) {
    if (organisation.is_member) return organisation.id;
  }
  return std::nullopt;
}

std::vector<AnnotationRow> document_annotations(Connection& db, std::string_view document_id,
                                                std::string_view caller_id) {
  // Creation times have millisecond precision and can tie, so rowid settles the order by
  // insertion.
  return db.rows(std::string(kSelect) + "WHERE a.document_id = ?1 ORDER BY a.page_number, a.created_at, a.rowid",
                 [&](Statement& row) { return read_row(row, caller_id); }, document_id);
}

std::optional<AnnotationRow> find_annotation(Connection& db, std::string_view document_id, std::string_view id,
                                             std::string_view caller_id) {
  // Matching the document as well means an id from another document finds nothing.
  return db.row(std::string(kSelect) + "WHERE a.id = ?1 AND a.document_id = ?2",
                [&](Statement& row) { return read_row(row, caller_id); }, id, document_id);
}

// A list of what is allowed: a kind added to annotation_types stays behind on new revisions until
// it is also named here.
bool carries_over(std::string_view type) {
  static const std::vector<std::string_view> kCarried = {"highlight", "text",     "note",  "rectangle", "circle",
                                                         "cloud",     "polygon",  "polyline", "arrow",  "line",
                                                         "ink",       "stamp",    "pin",   "comment"};
  for (const auto kind : kCarried) {
    if (kind == type) return true;
  }
  return false;
}

std::int64_t carry_over_annotations(Connection& db, std::string_view from_document_id, std::string_view from_label,
                                    std::string_view to_document_id) {
  // Ids are collected before any insert, so the table is not written while it is being read. The
  // order matters too: copies keep created_at, so their new rowids must follow the old sequence
  // for ties to sort the same way.
  const auto rows = db.rows(
      "SELECT id, annotation_type FROM document_annotations WHERE document_id = ?1 AND status = 'active' "
      "ORDER BY page_number, created_at, rowid",
      [](Statement& row) { return std::pair{row.text(0), row.text(1)}; }, from_document_id);
  std::int64_t copied = 0;
  for (const auto& [id, type] : rows) {
    if (!carries_over(type)) continue;
    // The label decides whether a markup was carried before. Drawn on A and carried to B, it has
    // no label yet, so it takes A's id and from_label. Carried on from B to C, it keeps A's id and
    // label, and B's label is ignored. Testing the source id instead would go wrong once A is
    // deleted, since that clears the id but leaves the label.
    db.run(
        "INSERT INTO document_annotations (id, document_id, project_id, annotation_type, page_number, "
        "  annotation_data, content, color, opacity, status, created_by, creator_organisation_id, "
        "  source_revision_document_id, source_revision_label, created_at, modified_at) "
        "SELECT ?1, ?2, project_id, annotation_type, page_number, annotation_data, content, color, opacity, "
        "  'active', created_by, creator_organisation_id, "
        "  CASE WHEN source_revision_label IS NULL THEN document_id ELSE source_revision_document_id END, "
        "  COALESCE(source_revision_label, ?3), created_at, modified_at "
        "FROM document_annotations WHERE id = ?4",
        random_uuid(), to_document_id, from_label, id);
    ++copied;
  }
  return copied;
}

// The table's CHECK constraints reject a page below 1, an opacity outside 0 to 100 or an unknown
// status, so the insert fails on those. The type has no such constraint and is stored as given. An
// empty colour is replaced by the type's default before storing.
std::string insert_annotation(Connection& db, const NewAnnotation& a) {
  const auto id = random_uuid();
  db.run(
      "INSERT INTO document_annotations (id, document_id, project_id, annotation_type, page_number, annotation_data, "
      "  content, color, opacity, status, created_by, creator_organisation_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
      id, a.document_id, a.project_id, a.type, a.page, a.data.dump(), a.content,
      a.color.empty() ? default_color(a.type) : a.color, opacity_text(a.opacity), a.status, a.created_by,
      a.organisation_id);
  return id;
}

// The annotation must already exist for the foreign key to hold. Author and organisation may be
// absent and are then stored as NULL. The parent markup's modified_at is left unchanged.
std::string insert_reply(Connection& db, std::string_view annotation_id, std::string_view content,
                         const std::optional<std::string>& created_by,
                         const std::optional<std::string>& organisation_id) {
  const auto id = random_uuid();
  db.run(
      "INSERT INTO document_annotation_replies (id, annotation_id, content, created_by, creator_organisation_id) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      id, annotation_id, content, created_by, organisation_id);
  return id;
}

}  // namespace mavoli::service::tools::annotations
