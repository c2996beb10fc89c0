/*
 * Starts, looks up and ends sessions through the caller's connection. start() returns the raw
 * token but stores only its hash; user_for() and end() hash the presented token again to find the
 * row. Both first drop malformed tokens without touching the database.
 */
#include "session_store.hpp"

#include <sodium.h>

#include <algorithm>

#include "random_values.hpp"

namespace mavoli::service {
namespace {

constexpr std::size_t kTokenBytes = 32;

}  // namespace

std::string SessionStore::hash_token(std::string_view token) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Accepts exactly 64 lowercase hex digits, two per token byte, so random_hex must produce that
// form.
bool SessionStore::is_well_formed_token(std::string_view token) {
  return token.size() == kTokenBytes * 2 && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

SessionStore::Started SessionStore::start(Connection& connection, std::string_view user_id) const {
  const std::int64_t now = clock_();
  Started started{random_hex(kTokenBytes), now + lifetime_seconds_, lifetime_seconds_};
  std::optional<Transaction> transaction;
  // Joins a transaction the caller already has open and leaves the commit to them; otherwise the
  // sweep and the insert get one of their own.
  if (!connection.in_transaction()) transaction.emplace(connection);
  // Sweep this user's dead sessions while we are writing anyway, so the table does not grow forever.
  connection.prepare("DELETE FROM sessions WHERE user_id = ?1 AND expires_at <= ?2")
      .bind_all(user_id, now)
      .run();
  connection
      .prepare("INSERT INTO sessions (token_hash, user_id, created_at, expires_at) VALUES (?1, ?2, ?3, ?4)")
      .bind_all(hash_token(started.token), user_id, now, started.expires_at)
      .run();
  if (transaction) transaction->commit();
  return started;
}

std::optional<std::string> SessionStore::user_for(Connection& connection, std::string_view token) const {
  if (!is_well_formed_token(token)) return std::nullopt;
  auto statement =
      connection.prepare("SELECT user_id FROM sessions WHERE token_hash = ?1 AND expires_at > ?2");
  // With a start at 1000 and a lifetime of 60, the session is live at 1059 and dead at 1060, the
  // same boundary the sweep in start() uses.
  statement.bind_all(hash_token(token), clock_());
  if (!statement.step()) return std::nullopt;
  return statement.text(0);
}

void SessionStore::end(Connection& connection, std::string_view token) const {
  if (!is_well_formed_token(token)) return;
  connection.prepare("DELETE FROM sessions WHERE token_hash = ?1").bind_all(hash_token(token)).run();
}

}  // namespace mavoli::service
