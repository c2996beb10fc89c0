#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database.hpp"
#include "core/routes.hpp"

namespace mavoli::service::tools::documents {

// A register entry as the documents tool reads it: its metadata, the stored file it points to (the stored
// document of the same id), its list entries by name, its creator and its author organisation.
struct DocumentRecord {
  std::int64_t sequence = 0;  // creation order within the table, for revisions made in the same instant
  std::string id;
  std::string organisation_id;
  std::string organisation_name;
  std::string project_id;
  std::string number;
  std::string title;
  std::string revision;
  std::optional<std::string> revision_date;
  std::optional<std::string> type_id, type_name;
  std::optional<std::string> status_id, status_name, status_style;
  std::optional<std::string> discipline_id, discipline_name;
  std::string notes;
  std::optional<std::string> author_organisation_id, author_organisation_name, author_organisation_logo;
  bool registered = true;
  bool obsolete = false;
  bool has_mail = false;
  bool has_annotations = false;
  std::optional<std::string> creator_id, creator_first_name, creator_last_name, creator_email, creator_avatar;
  std::string created_at;
  std::string modified_at;
  std::string file_name;
  std::uint64_t size = 0;
  std::string content_type;
  std::string key;
};

std::optional<DocumentRecord> find_document(Connection& db, std::string_view id);

// Every registered entry of the project, in creation order.
std::vector<DocumentRecord> registered_documents(Connection& db, std::string_view project_id);

// The entries of one number in the project (registered or not), in creation order.
std::vector<DocumentRecord> documents_of_number(Connection& db, std::string_view project_id, std::string_view number);

// The registered entries of any of `numbers` in the project, in creation order (one query however many).
std::vector<DocumentRecord> documents_of_numbers(Connection& db, std::string_view project_id,
                                                 const std::vector<std::string>& numbers);

// The entry `id` when the caller reaches its project and holds `permission` there (and, for a change, the
// project is not archived). Not found (404) for a document the caller cannot see, so its existence is not
// given away; 403 for one they see but may not act on.
struct ReachedDocument {
  DocumentRecord record;
  const ProjectAccess* project = nullptr;
};
ReachedDocument reach_document(Request& request, std::string_view id, std::string_view permission, bool change);

// The ids of a body's `documentIds`: a non-empty list of ids, at most `limit` (400 otherwise).
std::vector<std::string> document_ids(const JsonBody& body, std::size_t limit = 1000);

bool is_pdf(const DocumentRecord& record);
bool is_image(const DocumentRecord& record);

std::string person_name(const DocumentRecord& record);

// One register row (the list and the tiles), `older` when a newer entry of the same number exists.
nlohmann::json register_row_json(const DocumentRecord& record, bool older);

// The document page's shape of one entry: {document, metadata, author, authorOrganisation}.
nlohmann::json document_page_json(const DocumentRecord& record);

// The editable record (GET /api/documents/{id}).
nlohmann::json editable_json(const DocumentRecord& record);

// Marks, per entry id, whether a newer entry of the same number exists among `records` (creation order).
std::vector<bool> older_revisions(const std::vector<DocumentRecord>& records);

// SHA-256 of a link token, as hexadecimal: links are stored by it, never by the token.
std::string token_digest(std::string_view token);

}  // namespace mavoli::service::tools::documents
