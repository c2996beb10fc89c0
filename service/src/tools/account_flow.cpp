#include "tools/account_flow.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "core/clock.hpp"
#include "core/http_error.hpp"
#include "core/outbox.hpp"
#include "core/random_values.hpp"
#include "core/router.hpp"
#include "core/session_cookie.hpp"
#include "core/session_store.hpp"

namespace mavoli::service::tools {
namespace {

constexpr std::int64_t kCodeLifetimeSeconds = 15 * 60;
constexpr std::int64_t kCodeAttempts = 5;
constexpr std::int64_t kCodeCoolDownSeconds = 60;

bool any_of_text(std::string_view text, int (*predicate)(int)) {
  return std::any_of(text.begin(), text.end(),
                     [predicate](char c) { return predicate(static_cast<unsigned char>(c)) != 0; });
}

std::string lower(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

}  // namespace

std::vector<std::string> password_rule_failures(std::string_view password) {
  std::vector<std::string> failures;
  if (password.size() < 8) failures.emplace_back("Password must be at least 8 characters");
  if (!any_of_text(password, std::isupper))
    failures.emplace_back("Password must contain at least one uppercase letter");
  if (!any_of_text(password, std::islower))
    failures.emplace_back("Password must contain at least one lowercase letter");
  if (!any_of_text(password, std::isdigit))
    failures.emplace_back("Password must contain at least one number");
  const bool has_symbol = std::any_of(password.begin(), password.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) == 0;
  });
  if (!has_symbol) failures.emplace_back("Password must contain at least one special character");
  return failures;
}

void form_error(const std::string& field, const std::string& message) {
  throw HttpError(400, message, std::nullopt, {{"form", {{"errors", {{field, {message}}}}}}});
}

void start_session(Exchange& exchange, const std::string& user_id) {
  const auto session = exchange.state.sessions.start(exchange.db(), user_id);
  exchange.response.set_header("Set-Cookie",
                               session_cookie(session.token, session.lifetime_seconds, session.expires_at));
}

std::string destination_after_sign_in(Connection& connection, const std::string& user_id) {
  auto statement = connection.prepare(
      "SELECT email, email_verified_at IS NOT NULL, "
      "  COALESCE(trim(first_name), '') <> '' AND COALESCE(trim(last_name), '') <> '' "
      "FROM users WHERE id = ?1");
  statement.bind_all(user_id);
  if (!statement.step()) throw HttpError(401, "Not signed in");
  if (statement.integer(1) == 0)
    return "/auth/verify-email?email=" + httplib::detail::encode_query_param(statement.text(0));
  if (statement.integer(2) == 0) return "/onboarding";
  return kSignedInHome;
}

void send_verification_code(Exchange& exchange, const std::string& user_id, const std::string& email) {
  auto& db = exchange.db();
  const auto now = system_now();
  // A code sent within the last minute stays the one to use: sign-in, sign-up and "Resend code" cannot be
  // turned into a stream of codes (or of e-mails).
  auto recent = db.prepare("SELECT 1 FROM email_codes WHERE user_id = ?1 AND sent_at > ?2");
  recent.bind_all(user_id, now - kCodeCoolDownSeconds);
  if (recent.step()) return;
  const auto code = random_digits(6);
  db.prepare(
        "INSERT INTO email_codes (user_id, code_hash, expires_at, attempts_left, sent_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (user_id) DO UPDATE SET code_hash = excluded.code_hash, expires_at = excluded.expires_at, "
        "attempts_left = excluded.attempts_left, sent_at = excluded.sent_at")
      .bind_all(user_id, secret_hash(code), now + kCodeLifetimeSeconds, kCodeAttempts, now)
      .run();
  exchange.state.outbox.send(db, OutboxChannel::Email, email, "Your Mavoli verification code",
                             "Your verification code is " + code + ". It expires in 15 minutes.");
}

std::string clean_return_path(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.starts_with("//") || path.starts_with("/\\")) return "/";
  const auto first_after_slashes = path.find_first_not_of('/');
  const auto rest =
      lower(path.substr(first_after_slashes == std::string_view::npos ? path.size() : first_after_slashes));
  for (const std::string_view scheme : {"javascript:", "data:", "vbscript:"}) {
    if (rest.starts_with(scheme)) return "/";
  }
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return "/";
  return std::string(path);
}

std::string secret_hash(std::string_view secret) {
  return SessionStore::hash_token(secret);
}

}  // namespace mavoli::service::tools
