#pragma once

#include "core/database.hpp"
#include "core/request_context.hpp"
#include "core/stored_objects.hpp"

namespace mavoli::service::tools {

// Who may do what with a stored file, decided by its record, never by the shape of its key:
// - a file of a project: people who reach the project read it;
// - a file of an organisation (no project): its members read it; pictures of an organisation or a project
//   are read by everyone who can see their owner;
// - a file of no organisation belongs to the person who stored it; a current avatar is shown to every
//   signed-in user.
bool may_read_stored_object(const RequestContext& context, Connection& db, const StoredObject& object);

// Deleting: who stored it, or the administrator of its project (not archived) or organisation.
bool may_delete_stored_object(const RequestContext& context, const StoredObject& object);

// Pictures and avatars change only through their own settings, which keep the owner's record pointing at them.
bool is_managed_elsewhere(Connection& db, const StoredObject& object);

}  // namespace mavoli::service::tools
