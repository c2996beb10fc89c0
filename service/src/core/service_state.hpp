#pragma once

#include <filesystem>

#include "connection_pool.hpp"
#include "file_store.hpp"
#include "outbox.hpp"
#include "password_hasher.hpp"
#include "session_store.hpp"
#include "status_transitions.hpp"

namespace mavoli::service {

// What every request handler may reach: the database, sign-in machinery, the outbox, the object store and the
// status tables the tools defined when they registered.
struct ServiceState {
  ConnectionPool database;
  PasswordHasher passwords;
  SessionStore sessions;
  Outbox outbox;
  FileStore objects;
  StatusTransitions transitions;
  std::filesystem::path releases_dir{};  // desktop update manifest and packages
};

}  // namespace mavoli::service
