#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clock.hpp"
#include "database.hpp"

namespace mavoli::service {

// Signed-in sessions. The browser holds a random 32-byte token; the database holds only its SHA-256, and a
// session ends at its expiry time or at sign-out, whichever comes first. Sessions live in the database, so
// they survive a restart of the service.
class SessionStore {
 public:
  static constexpr std::int64_t kDefaultLifetimeSeconds = 30LL * 24 * 60 * 60;

  explicit SessionStore(std::int64_t lifetime_seconds = kDefaultLifetimeSeconds, Clock clock = system_now)
      : lifetime_seconds_(lifetime_seconds), clock_(std::move(clock)) {}

  struct Started {
    std::string token;  // goes into the cookie, never into a log or the database
    std::int64_t expires_at;
    std::int64_t lifetime_seconds;
  };

  Started start(Connection& connection, std::string_view user_id) const;

  // The user id of a live session, nullopt for an unknown, malformed or expired token.
  std::optional<std::string> user_for(Connection& connection, std::string_view token) const;

  void end(Connection& connection, std::string_view token) const;

  static std::string hash_token(std::string_view token);
  static bool is_well_formed_token(std::string_view token);

 private:
  std::int64_t lifetime_seconds_;
  Clock clock_;
};

}  // namespace mavoli::service
