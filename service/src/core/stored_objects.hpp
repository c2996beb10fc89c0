#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "database.hpp"
#include "file_store.hpp"
#include "http_error.hpp"
#include "upload_reader.hpp"

namespace mavoli::service {

// The record of one file in the object store: who it belongs to and what it is. Every stored file has one;
// reads, replacements and deletions are decided by it, never by the shape of the key.
struct StoredObject {
  std::string key;
  std::optional<std::string> organisation_id;  // the organisation it counts against; with project_id, its owner
  std::optional<std::string> project_id;       // set for a file of a project
  std::optional<std::string> uploader_id;      // who stored it; a file of nobody's organisation is theirs alone
  std::uint64_t size = 0;
  std::string content_type = "application/octet-stream";
};

// Where a file's bytes count: an organisation (its projects included), else the person's own area.
struct StorageArea {
  std::optional<std::string> organisation_id;
  std::string user_id;
};

StorageArea storage_area_of(const StoredObject& object);

std::optional<StoredObject> find_stored_object(Connection& db, std::string_view key);

// Bytes held in the area.
std::uint64_t storage_used(Connection& db, const StorageArea& area);

// The refusal of an upload that does not fit the area: 403 "Storage limit exceeded".
HttpError storage_full(const StorageArea& area);

// HttpError 403 "Storage limit exceeded" when `incoming` more bytes would take the area past `limit`.
void require_storage_room(Connection& db, const StorageArea& area, std::uint64_t incoming, std::uint64_t limit);

// Records a new object; HttpError 409 when the key is taken. Call inside the caller's transaction.
void record_stored_object(Connection& db, const StoredObject& object);

void forget_stored_object(Connection& db, std::string_view key);

// Puts a received upload in place as `object` (its size taken from the upload) and records it, in one
// transaction with the limit check: the file is moved into place only when the record is written, and the
// record only stays when the file is in place. On any failure the upload is left to be deleted.
void store_received_object(Connection& db, const FileStore& objects, StoredObject object, ReceivedUpload& upload,
                           std::uint64_t limit);

}  // namespace mavoli::service
