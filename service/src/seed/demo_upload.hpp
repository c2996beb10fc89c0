#pragma once

#include "core/database.hpp"
#include "core/file_store.hpp"
#include "core/result.hpp"

namespace mavoli::service {

// The demonstration tower's temporary documents: three drawings and reports Daniel uploaded and parked before
// registering them (files drawn now, entries unregistered and parked). Runs after the demonstration register,
// in its own transaction; files written are removed again on failure.
Status seed_demo_upload(Connection& db, const FileStore& objects);

}  // namespace mavoli::service
