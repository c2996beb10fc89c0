/*
 * Keeps the database record of each stored file and enforces the storage limit.
 * store_received_object ties the parts together: inside one transaction it checks the room left in
 * the file's area, inserts the record and moves the upload into place, then commits.
 */
#include "stored_objects.hpp"


namespace mavoli::service {

StorageArea storage_area_of(const StoredObject& object) {
  // storage_used reads user_id only when there is no organisation, so an organisation's file may
  // lack an uploader.
  return {object.organisation_id, object.uploader_id.value_or("")};
}

std::optional<StoredObject> find_stored_object(Connection& db, std::string_view key) {
  auto row = db.prepare(
      "SELECT key, organisation_id, project_id, uploader_id, size, content_type FROM stored_objects "
      "WHERE key = ?1");
  row.bind_all(key);
  if (!row.step()) return std::nullopt;
  return StoredObject{row.text(0),
                      row.optional_text(1),
                      row.optional_text(2),
                      row.optional_text(3),
                      static_cast<std::uint64_t>(row.integer(4)),
                      row.text(5)};
}

std::uint64_t storage_used(Connection& db, const StorageArea& area) {
  // An organisation's files count there and not against their uploader, hence the IS NULL test in
  // the second query. SUM over no rows is NULL, which COALESCE turns into 0.
  auto sum = area.organisation_id
                 ? db.prepare("SELECT COALESCE(SUM(size), 0) FROM stored_objects WHERE organisation_id = ?1")
                 : db.prepare(
                       "SELECT COALESCE(SUM(size), 0) FROM stored_objects "
                       "WHERE organisation_id IS NULL AND uploader_id = ?1");
  if (area.organisation_id) {
    sum.bind_all(*area.organisation_id);
  } else {
    sum.bind_all(area.user_id);
  }
  sum.step();
  return static_cast<std::uint64_t>(sum.integer(0));
}

HttpError storage_full(const StorageArea& area) {
  return HttpError(403, "Storage limit exceeded",
                   area.organisation_id ? "The organisation's storage is full" : "Your storage is full");
}

void require_storage_room(Connection& db, const StorageArea& area, std::uint64_t incoming, std::uint64_t limit) {
  const auto used = storage_used(db, area);
  // The first test keeps the unsigned subtraction from wrapping round when usage is already above
  // the limit. With a limit of 100 and 60 used, 40 more bytes pass and 41 are refused.
  if (used > limit || incoming > limit - used) throw storage_full(area);
}

void record_stored_object(Connection& db, const StoredObject& object) {
  try {
    db.prepare(
          "INSERT INTO stored_objects (key, organisation_id, project_id, uploader_id, size, content_type) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)")
        .bind_all(object.key, object.organisation_id, object.project_id, object.uploader_id,
                  static_cast<std::int64_t>(object.size), object.content_type)
        .run();
  } catch (const DatabaseError& error) {
    // Only a clash on the key itself means "taken"; other failures, such as an unknown
    // organisation, pass through unchanged.
    if (error.code() == SQLITE_CONSTRAINT_PRIMARYKEY) throw HttpError(409, "A file with this key already exists");
    throw;
  }
}

void forget_stored_object(Connection& db, std::string_view key) {
  db.prepare("DELETE FROM stored_objects WHERE key = ?1").bind_all(key).run();
}

void store_received_object(Connection& db, const FileStore& objects, StoredObject object, ReceivedUpload& upload,
                           std::uint64_t limit) {
  object.size = upload.size();
  Transaction transaction(db);
  require_storage_room(db, storage_area_of(object), object.size, limit);
  record_stored_object(db, object);
  if (auto placed = objects.place(object.key, upload.path()); !placed) throw std::runtime_error(placed.error().message);
  upload.release();
  try {
    // If the commit fails the record is lost, so the placed file has to go too, or its bytes would
    // stay without being counted.
    transaction.commit();
  } catch (...) {
    (void)objects.remove(object.key);
    throw;
  }
}

}  // namespace mavoli::service
