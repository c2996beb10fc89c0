#pragma once

#include <cstdint>
#include <filesystem>

#include "address_signer.hpp"
#include "attempt_limiter.hpp"
#include "connection_pool.hpp"
#include "file_store.hpp"
#include "outbox.hpp"
#include "password_hasher.hpp"
#include "service_options.hpp"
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
  std::uint64_t storage_limit_bytes = kDefaultStorageLimitBytes;  // per organisation, and per person's area
  bool dev_endpoints = false;  // development pages: outbox, stand-in provider sign-in
  bool demonstration = false;  // started with the demonstration data (--seed demo)
  AttemptLimiter limiter{};
  AddressSigner addresses{};  // signs the upload addresses used without a session
};

}  // namespace mavoli::service
