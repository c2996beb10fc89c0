/*
 * Holds the steps that account flows have in common: password rules, session start, the next page
 * after sign-in, and one-time e-mail codes. A code is created by send_code, which stores only its
 * hash in the table named by the CodeStore, and is later settled by check_code. Wrong codes are
 * counted twice, against the code itself and against a per-account budget that spans all code
 * tables. The code functions open no transaction of their own, so their callers decide when the
 * counts are committed.
 */
#include "tools/account_flow.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>

#include "core/attempt_limiter.hpp"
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

// The cast matters: the character functions of <cctype> are undefined for negative values, which a
// plain char can hold for non-ASCII bytes.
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

// Wrong codes an account may try in a day, whatever number of new codes it asks for: a new code gives a new
// code's attempts, never a fresh budget. Kept in the database, so neither a resend nor a restart resets it.
constexpr std::int64_t kCodeBudget = 10;
constexpr std::int64_t kCodeBudgetWindowSeconds = 24 * 60 * 60;

// HttpError 429 once the account has spent its budget of wrong codes for the current window.
void require_code_budget(Connection& db, const std::string& user_id) {
  auto budget = db.prepare("SELECT failures, window_started_at FROM verification_budgets WHERE user_id = ?1");
  budget.bind_all(user_id);
  if (!budget.step()) return;
  // With a window started at 1000, it ends at 87400; an account with 10 failures asking at 80000
  // is told to wait 7400 seconds. Once the window has ended the row no longer blocks, even before
  // it is rewritten.
  const auto window_ends = budget.integer(1) + kCodeBudgetWindowSeconds;
  const auto now = system_now();
  if (budget.integer(0) >= kCodeBudget && window_ends > now) throw_too_many_attempts(window_ends - now);
}

// Counts one wrong code against the account's budget, opening a new window when the last one has ended.
void spend_code_budget(Connection& db, const std::string& user_id) {
  const auto now = system_now();
  // Both CASE expressions read the row as it was before the update, so the new window_started_at
  // does not disturb the test for failures. The first wrong code after the window's end restarts
  // the count at 1.
  db.prepare(
        "INSERT INTO verification_budgets (user_id, failures, window_started_at) VALUES (?1, 1, ?2) "
        "ON CONFLICT (user_id) DO UPDATE SET "
        "  failures = CASE WHEN window_started_at + ?3 <= ?2 THEN 1 ELSE failures + 1 END, "
        "  window_started_at = CASE WHEN window_started_at + ?3 <= ?2 THEN ?2 ELSE window_started_at END")
      .bind_all(user_id, now, kCodeBudgetWindowSeconds)
      .run();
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
  // Whatever is neither letter nor digit counts, a space included.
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
  // Names made only of spaces count as missing, so such a user is sent to onboarding. An
  // unverified address is dealt with before that.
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

// For a code sent at 1000, a call at 1059 returns false and leaves it in place; at 1060 the
// comparison no longer holds and a new code replaces it.
bool send_code(Exchange& exchange, CodeStore store, const std::string& user_id, const std::string& email) {
  auto& db = exchange.db();
  const auto now = system_now();
  const std::string table = store.table;
  // A code sent within the last minute stays the one to use: sign-in, sign-up and "Resend code" cannot be
  // turned into a stream of codes (or of e-mails).
  auto recent = db.prepare("SELECT 1 FROM " + table + " WHERE user_id = ?1 AND sent_at > ?2");
  recent.bind_all(user_id, now - kCodeCoolDownSeconds);
  if (recent.step()) return false;
  const auto code = random_digits(6);
  // Replacing a code also restores its attempts, but not the account's budget. Columns not named
  // here, such as new_email in email_change_codes, keep their old value until the caller sets
  // them.
  db.prepare("INSERT INTO " + table +
             " (user_id, code_hash, expires_at, attempts_left, sent_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5) "
             "ON CONFLICT (user_id) DO UPDATE SET code_hash = excluded.code_hash, expires_at = "
             "excluded.expires_at, attempts_left = excluded.attempts_left, sent_at = excluded.sent_at")
      .bind_all(user_id, secret_hash(code), now + kCodeLifetimeSeconds, kCodeAttempts, now)
      .run();
  exchange.state.outbox.send(db, OutboxChannel::Email, email, "Your Mavoli verification code",
                             "Your verification code is " + code + ". It expires in 15 minutes.");
  return true;
}

void send_verification_code(Exchange& exchange, const std::string& user_id, const std::string& email) {
  send_code(exchange, kEmailCodes, user_id, email);
}

// The budget is tested first, so once it is spent even the right code is refused with 429. After
// Wrong or Expired the caller has to commit before answering with an error, or the spent attempt
// and the removal are lost.
CodeCheck check_code(Connection& db, CodeStore store, const std::string& user_id, std::string_view code) {
  const std::string table = store.table;
  require_code_budget(db, user_id);
  auto lookup = db.prepare("SELECT code_hash, expires_at, attempts_left FROM " + table + " WHERE user_id = ?1");
  lookup.bind_all(user_id);
  if (!lookup.step()) return CodeCheck::Missing;
  const auto stored_hash = lookup.text(0);
  const auto expires_at = lookup.integer(1);
  const auto attempts_left = lookup.integer(2);
  auto remove = [&] { db.prepare("DELETE FROM " + table + " WHERE user_id = ?1").bind_all(user_id).run(); };
  if (attempts_left <= 0) return CodeCheck::Missing;
  // A code is already expired in the very second named by expires_at.
  if (expires_at <= system_now()) {
    remove();
    return CodeCheck::Expired;
  }
  // The code itself is not stored, so the hashes are compared. Starting from 5, four wrong guesses
  // leave 1 attempt and the fifth deletes the row.
  if (secret_hash(code) != stored_hash) {
    // Each wrong guess uses up an attempt; the last one removes the code so it cannot be guessed further.
    if (attempts_left <= 1) {
      remove();
    } else {
      db.prepare("UPDATE " + table + " SET attempts_left = attempts_left - 1 WHERE user_id = ?1")
          .bind_all(user_id)
          .run();
    }
    spend_code_budget(db, user_id);
    return CodeCheck::Wrong;
  }
  remove();
  // A right code clears the account's earlier wrong guesses, including those made against another
  // kind of code.
  db.prepare("DELETE FROM verification_budgets WHERE user_id = ?1").bind_all(user_id).run();
  return CodeCheck::Accepted;
}

bool is_code_shape(std::string_view code) {
  return code.size() == 6 && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "/projects/7" is returned unchanged, while "projects/7" becomes "/". Browsers read both "//host"
// and "/\host" as another site, hence the two prefixes.
std::string clean_return_path(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.starts_with("//") || path.starts_with("/\\")) return "/";
  // The scheme is looked for behind the leading slash and in lower case, so "/JavaScript:x" also
  // becomes "/". For "/" alone nothing is left to search.
  const auto first_after_slashes = path.find_first_not_of('/');
  const auto rest =
      lower(path.substr(first_after_slashes == std::string_view::npos ? path.size() : first_after_slashes));
  for (const std::string_view scheme : {"javascript:", "data:", "vbscript:"}) {
    if (rest.starts_with(scheme)) return "/";
  }
  // Browsers drop tabs and line breaks from an address, so "/", a tab and "/host" would otherwise
  // turn into "//host" after the prefix check had passed.
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return "/";
  return std::string(path);
}

// Uses the session tokens' hash, and must give the same result for the same input, since
// check_code compares a fresh hash with the stored one.
std::string secret_hash(std::string_view secret) {
  return SessionStore::hash_token(secret);
}

}  // namespace mavoli::service::tools
