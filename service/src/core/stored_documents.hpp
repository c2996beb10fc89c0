#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "database.hpp"
#include "file_store.hpp"
#include "stored_objects.hpp"

namespace mavoli::service {

// A stored file as the tools see it: the document the upload routes record for each file they store, which
// records of the tools link by its id. Its bytes keep their own record (StoredObject), which decides access and
// counts against the storage limit; removing that record removes the document with it.
struct StoredDocument {
  std::string id;  // the `documentId` the client receives
  std::string key;
  std::string file_name;
  std::uint64_t size = 0;
  std::string content_type;
  std::optional<std::string> organisation_id;
  std::optional<std::string> project_id;
  std::optional<std::string> uploader_id;
  std::string created_at;
};

// The table, made by the file-storage module's first migration.
void create_stored_documents_table(Connection& db);

std::optional<StoredDocument> find_stored_document(Connection& db, std::string_view id);
std::optional<StoredDocument> find_stored_document_by_key(Connection& db, std::string_view key);

// Records a document for an object already recorded (same key, owner and size); its id is new. Call inside the
// transaction that recorded the object.
StoredDocument record_stored_document(Connection& db, const StoredObject& object, std::string_view file_name);

// {documentId, key, fileName, fileSize, contentType, organisationId, projectId, uploadedBy, createdAt}
nlohmann::json stored_document_json(const StoredDocument& document);

// Deletes the documents' bytes and records as one unit: in one transaction `also` runs first (a tool removes
// its own rows that point at the documents there), then the records go and each file is set aside; only once
// the transaction has committed are the files deleted. If anything fails, the files are put back and the
// transaction rolls back, so every document keeps both its record and its bytes. Ids without a document are
// skipped. Not to be called inside another transaction (its commit must be final).
void delete_stored_documents(Connection& db, const FileStore& objects, std::span<const std::string> ids,
                             const std::function<void(Connection&)>& also = {});
void delete_stored_document(Connection& db, const FileStore& objects, std::string_view id,
                            const std::function<void(Connection&)>& also = {});

// The same for stored objects named by key (bytes and record, with any document recorded for them).
void delete_stored_objects(Connection& db, const FileStore& objects, std::span<const std::string> keys,
                           const std::function<void(Connection&)>& also = {});

}  // namespace mavoli::service
