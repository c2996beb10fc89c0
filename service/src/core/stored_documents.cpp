/*
 * Keeps a document row for each stored file it is given and deletes files together with their
 * rows. Lookups and inserts run directly on the caller's connection. The three delete functions
 * all end in delete_keys, which opens its own transaction, deletes the stored_objects rows (the
 * cascade on `key` takes the documents along), renames the files aside, commits, and only then
 * removes them. SetAside objects hold the renamed files, and their destructors undo the rename
 * when an exception leaves delete_keys before the commit.
 */
#include "stored_documents.hpp"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "random_values.hpp"

namespace mavoli::service {

namespace fs = std::filesystem;

void create_stored_documents_table(Connection& db) {
  // A key has at most one document, which goes when its stored_objects row goes. Deleting the
  // organisation or the project removes the document too, while deleting the uploader only clears
  // uploader_id.
  db.exec(R"sql(
CREATE TABLE stored_documents (
  id TEXT PRIMARY KEY,
  key TEXT NOT NULL UNIQUE REFERENCES stored_objects (key) ON DELETE CASCADE,
  file_name TEXT NOT NULL,
  size INTEGER NOT NULL CHECK (size >= 0),
  content_type TEXT NOT NULL,
  organisation_id TEXT REFERENCES organisations (id) ON DELETE CASCADE,
  project_id TEXT REFERENCES projects (id) ON DELETE CASCADE,
  uploader_id TEXT REFERENCES users (id) ON DELETE SET NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
);
CREATE INDEX stored_documents_by_project ON stored_documents (project_id);
)sql");
}

namespace {

// find_by reads these by position, 0 to 8, so a change of order here needs the same change there.
constexpr std::string_view kColumns =
    "id, key, file_name, size, content_type, organisation_id, project_id, uploader_id, created_at";

// `column` becomes part of the SQL text, so it must be a name fixed in the code, as "id" and "key"
// are; only `value` is bound. Both columns are unique, so one step finds the only row.
std::optional<StoredDocument> find_by(Connection& db, std::string_view column, std::string_view value) {
  auto row = db.prepare("SELECT " + std::string(kColumns) + " FROM stored_documents WHERE " + std::string(column) +
                        " = ?1");
  row.bind_all(value);
  if (!row.step()) return std::nullopt;
  return StoredDocument{row.text(0),         row.text(1),          row.text(2),
                        static_cast<std::uint64_t>(row.integer(3)), row.text(4),
                        row.optional_text(5), row.optional_text(6), row.optional_text(7),
                        row.text(8)};
}

// A file moved out of the store's namespace while its deletion is pending: put back unless the deletion went
// through.
class SetAside {
 public:
  SetAside(const FileStore& objects, std::string key, fs::path original)
      : objects_(objects), key_(std::move(key)) {
    // rename works only within one file system, so the upload folder has to share one with the
    // stored files; otherwise the constructor throws and the deletion is called off.
    held_ = objects.upload_folder() / (random_hex(16) + ".deleting");
    if (::rename(original.c_str(), held_.c_str()) != 0) {
      held_.clear();
      throw std::runtime_error("cannot set aside the stored file " + key_);
    }
  }
  SetAside(SetAside&& other) noexcept : objects_(other.objects_), key_(std::move(other.key_)), held_(std::move(other.held_)) {
    // A moved-from path need not be empty. Without this, both destructors would try to put the
    // same file back.
    other.held_.clear();
  }
  SetAside& operator=(SetAside&&) = delete;
  ~SetAside() {
    if (!held_.empty()) (void)objects_.place(key_, held_);
  }
  void finish() {
    // By now the records are gone for good, so a failed removal is not reported. Clearing held_
    // keeps the destructor from restoring the file.
    std::error_code ignored;
    fs::remove(held_, ignored);
    held_.clear();
  }

 private:
  const FileStore& objects_;
  std::string key_;
  fs::path held_;
};

void delete_keys(Connection& db, const FileStore& objects,
                 const std::function<std::vector<std::string>(Connection&)>& keys_of,
                 const std::function<void(Connection&)>& also) {
  // Declared before `pending` and so destroyed after it: on an exception the files return first,
  // then the transaction ends.
  Transaction transaction(db);
  // An outer transaction could still roll back after the files were removed, which would bring
  // back records without bytes.
  if (transaction.nested()) throw std::logic_error("stored files are deleted in a transaction of their own");
  // The keys are read before `also` changes any rows, so the lookup sees the documents as they
  // were.
  const auto keys = keys_of(db);
  if (also) also(db);
  std::vector<SetAside> pending;
  pending.reserve(keys.size());
  auto forget = db.prepare("DELETE FROM stored_objects WHERE key = ?1");
  // A key without a file still loses its record. A key listed twice does no harm, as its row is
  // already deleted and its file already moved.
  for (const auto& key : keys) {
    forget.reset();
    forget.bind_all(key).run();
    if (auto path = objects.find(key)) pending.emplace_back(objects, key, *path);
  }
  transaction.commit();  // on failure the set-aside files go back as `pending` unwinds
  for (auto& file : pending) file.finish();
}

}  // namespace

std::optional<StoredDocument> find_stored_document(Connection& db, std::string_view id) {
  return find_by(db, "id", id);
}

std::optional<StoredDocument> find_stored_document_by_key(Connection& db, std::string_view key) {
  return find_by(db, "key", key);
}

StoredDocument record_stored_document(Connection& db, const StoredObject& object, std::string_view file_name) {
  StoredDocument document{random_uuid(),          object.key,        std::string(file_name),
                          object.size,            object.content_type, object.organisation_id,
                          object.project_id,      object.uploader_id,  ""};
  db.prepare(
        "INSERT INTO stored_documents (id, key, file_name, size, content_type, organisation_id, project_id, "
        "uploader_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
      .bind_all(document.id, document.key, document.file_name, static_cast<std::int64_t>(document.size),
                document.content_type, document.organisation_id, document.project_id, document.uploader_id)
      .run();
  // The column default sets the time, so it is read back to give the caller the same value a later
  // lookup returns.
  auto created = db.prepare("SELECT created_at FROM stored_documents WHERE id = ?1");
  created.bind_all(document.id);
  if (created.step()) document.created_at = created.text(0);
  return document;
}

nlohmann::json stored_document_json(const StoredDocument& document) {
  // Missing owners become explicit nulls, so the object has the same nine keys for every document.
  const auto optional = [](const std::optional<std::string>& value) -> nlohmann::json {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
  };
  return {{"documentId", document.id},
          {"key", document.key},
          {"fileName", document.file_name},
          {"fileSize", document.size},
          {"contentType", document.content_type},
          {"organisationId", optional(document.organisation_id)},
          {"projectId", optional(document.project_id)},
          {"uploadedBy", optional(document.uploader_id)},
          {"createdAt", document.created_at}};
}

void delete_stored_documents(Connection& db, const FileStore& objects, std::span<const std::string> ids,
                             const std::function<void(Connection&)>& also) {
  // The span is copied, not the ids; that is enough because the lambda runs before this function
  // returns.
  const auto keys_of = [ids](Connection& connection) {
    std::vector<std::string> keys;
    for (const auto& id : ids) {
      if (auto document = find_stored_document(connection, id)) keys.push_back(document->key);
    }
    return keys;
  };
  delete_keys(db, objects, keys_of, also);
}

void delete_stored_document(Connection& db, const FileStore& objects, std::string_view id,
                            const std::function<void(Connection&)>& also) {
  const std::string ids[] = {std::string(id)};
  delete_stored_documents(db, objects, ids, also);
}

void delete_stored_objects(Connection& db, const FileStore& objects, std::span<const std::string> keys,
                           const std::function<void(Connection&)>& also) {
  const std::vector<std::string> copy(keys.begin(), keys.end());
  delete_keys(db, objects, [&copy](Connection&) { return copy; }, also);
}

}  // namespace mavoli::service
