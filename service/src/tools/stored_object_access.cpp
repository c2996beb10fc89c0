/*
 * Decides who may read or delete a stored file from the ids on its record. A project id is tested
 * before an organisation id and the first one present settles the answer, so a project file never
 * falls back to organisation membership. Deletion lets the uploader through before either test,
 * while reading considers the uploader only when both ids are unset.
 */
#include "tools/stored_object_access.hpp"

#include "tools/images.hpp"

namespace mavoli::service::tools {

namespace {

bool is_current_avatar(Connection& db, std::string_view key) {
  auto row = db.prepare("SELECT 1 FROM users WHERE avatar_key = ?1");
  row.bind_all(key);
  return row.step();
}

}  // namespace

bool may_read_stored_object(const RequestContext& context, Connection& db, const StoredObject& object) {
  if (object.project_id) {
    const auto* project = context.project(*object.project_id);
    // A record naming a different organisation than the project's, or none, is refused even to
    // someone who reaches the project.
    return project != nullptr && project->organisation_id == object.organisation_id;
  }
  if (object.organisation_id) {
    if (images::in_image_area(object.key)) return images::may_see_image_area(context, object.key);
    const auto* organisation = context.organisation(*object.organisation_id);
    return organisation != nullptr && organisation->is_member;
  }
  return object.uploader_id == context.user.id || is_current_avatar(db, object.key);
}

bool may_delete_stored_object(const RequestContext& context, const StoredObject& object) {
  if (object.uploader_id == context.user.id) return true;
  if (object.project_id) {
    const auto* project = context.project(*object.project_id);
    return project != nullptr && project->is_admin && !project->archived_at;
  }
  if (object.organisation_id) {
    const auto* organisation = context.organisation(*object.organisation_id);
    return organisation != nullptr && organisation->is_admin;
  }
  // With neither id set, nobody but the uploader, already accepted above, may delete.
  return false;
}

bool is_managed_elsewhere(Connection& db, const StoredObject& object) {
  return images::in_image_area(object.key) || is_current_avatar(db, object.key);
}

}  // namespace mavoli::service::tools
