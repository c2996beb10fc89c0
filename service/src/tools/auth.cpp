// Password sign-in and sign-up, e-mail verification, password reset, sign-out, the user's time zone and the
// demonstration accounts the sign-in page offers.

#include <algorithm>

#include "core/attempt_limiter.hpp"
#include "core/clock.hpp"
#include "core/email_address.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"
#include "core/session_cookie.hpp"
#include "seed/demo_seed.hpp"
#include "tools/account_flow.hpp"

namespace mavoli::service::tools::auth {
namespace {

constexpr std::size_t kMaxPasswordLength = 1024;
constexpr std::int64_t kResetLinkLifetimeSeconds = 60 * 60;

// Guessing limits. Only failures count for sign-in and verification, so a person (or a test run) signing in
// again and again from this machine is never slowed; a guesser meets the limit after a handful of tries.
constexpr std::int64_t kQuarterHour = 15 * 60;
constexpr AttemptRule kSignInFailuresPerAddress{"sign-in", 10, kQuarterHour};
constexpr AttemptRule kSignInFailuresPerPeer{"sign-in-peer", 100, kQuarterHour};
constexpr AttemptRule kCodeFailuresPerAddress{"verify-email", 10, kQuarterHour};
constexpr AttemptRule kCodeResendCoolDown{"send-code-cool-down", 1, 60};
constexpr AttemptRule kCodesPerAddress{"send-code", 5, 60 * 60};

constexpr AttemptRule kResetRequestsPerAddress{"reset-password", 5, 60 * 60};
constexpr AttemptRule kResetRequestsPerPeer{"reset-password-peer", 50, 60 * 60};
constexpr AttemptRule kResetFailuresPerPeer{"reset-confirm-peer", 20, kQuarterHour};

std::string checked_email(const JsonBody& body) {
  const auto email = normalise_email(body.require_string("email", 320));
  if (!is_valid_email(email)) form_error("email", "Invalid email address");
  return email;
}

void check_new_password(const std::string& field, const std::string& password) {
  const auto failures = password_rule_failures(password);
  if (!failures.empty()) form_error(field, failures.front());
}

struct Account {
  std::string id;
  std::string email;
  bool verified;
};

std::optional<Account> find_account(Connection& db, const std::string& email) {
  auto lookup = db.prepare("SELECT id, email, email_verified_at IS NOT NULL FROM users WHERE email = ?1");
  lookup.bind_all(email);
  if (!lookup.step()) return std::nullopt;
  return Account{lookup.text(0), lookup.text(1), lookup.integer(2) != 0};
}

void sign_in(Request& request) {
  auto& exchange = request.exchange;
  const auto body = exchange.json();
  const auto email = checked_email(body);
  const auto password = body.require_string("password", kMaxPasswordLength);
  if (password.empty()) form_error("password", "Password is required");

  auto& limiter = exchange.state.limiter;
  const auto& peer = exchange.request.remote_addr;
  limiter.require_allowed(kSignInFailuresPerAddress, email);
  limiter.require_allowed(kSignInFailuresPerPeer, peer);

  auto& db = exchange.db();
  std::string user_id;
  std::optional<std::string> stored_hash;
  {
    auto lookup = db.prepare("SELECT id, password_hash FROM users WHERE email = ?1");
    lookup.bind_all(email);
    if (lookup.step()) {
      user_id = lookup.text(0);
      stored_hash = lookup.optional_text(1);
    }
  }
  // One answer, after the same work, for an unknown address and a wrong password, so neither the answer nor
  // its time reveals who has an account.
  const auto& passwords = exchange.state.passwords;
  const bool matches =
      stored_hash ? passwords.verify(*stored_hash, password) : passwords.verify_without_account(password);
  if (!matches) {
    limiter.record(kSignInFailuresPerAddress, email);
    limiter.record(kSignInFailuresPerPeer, peer);
    throw HttpError(401, "Invalid email or password");
  }

  start_session(exchange, user_id);
  const auto destination = destination_after_sign_in(db, user_id);
  // An account that still has to confirm its address gets a fresh code to do it with.
  if (destination.starts_with("/auth/verify-email")) send_verification_code(exchange, user_id, email);
  // A ready account is sent nowhere in particular, so the page goes back to where sign-in was asked for
  // (the page a signed-out window was on, or the demo's start).
  if (destination == kSignedInHome) {
    reply_success(exchange.response);
    return;
  }
  reply_success(exchange.response, {{"redirectTo", destination}});
}

void sign_up(Request& request) {
  auto& exchange = request.exchange;
  const auto body = exchange.json();
  const auto email = checked_email(body);
  const auto password = body.require_string("password", kMaxPasswordLength);
  check_new_password("password", password);
  const auto hash = exchange.state.passwords.hash(password);
  if (!hash) throw std::runtime_error("password hashing failed");

  auto& db = exchange.db();
  Transaction transaction(db);
  if (find_account(db, email)) {
    throw HttpError(409, "An account with this email already exists", std::nullopt,
                    {{"form", {{"errors", {{"email", {"An account with this email already exists"}}}}}}});
  }
  const auto user_id = random_uuid();
  db.prepare("INSERT INTO users (id, email, password_hash) VALUES (?1, ?2, ?3)")
      .bind_all(user_id, email, *hash)
      .run();
  send_verification_code(exchange, user_id, email);
  start_session(exchange, user_id);
  transaction.commit();
  reply_success(exchange.response, {{"redirectTo", destination_after_sign_in(db, user_id)}});
}

void verify_email(Request& request) {
  auto& exchange = request.exchange;
  const auto body = exchange.json();
  const auto email = checked_email(body);
  const auto code = body.require_string("token", 16);
  if (!is_code_shape(code)) form_error("token", "Verification code must be 6 digits");
  auto& limiter = exchange.state.limiter;
  limiter.require_allowed(kCodeFailuresPerAddress, email);

  auto& db = exchange.db();
  Transaction transaction(db);
  const auto account = find_account(db, email);
  const auto checked = account ? check_code(db, kEmailCodes, account->id, code) : CodeCheck::Missing;
  if (checked != CodeCheck::Accepted) {
    transaction.commit();
    if (checked != CodeCheck::Expired) limiter.record(kCodeFailuresPerAddress, email);
    if (checked == CodeCheck::Expired)
      form_error("token", "Verification code has expired. Please request a new one.");
    if (checked == CodeCheck::Wrong) form_error("token", "Invalid verification code");
    form_error("token", "Invalid or expired verification code. Please request a new one.");
  }
  db.prepare(
        "UPDATE users SET email_verified_at = COALESCE(email_verified_at, strftime('%Y-%m-%dT%H:%M:%fZ', "
        "'now')) "
        "WHERE id = ?1")
      .bind_all(account->id)
      .run();
  start_session(exchange, account->id);
  transaction.commit();
  reply_success(exchange.response, {{"redirectTo", destination_after_sign_in(db, account->id)}});
}

// Answers the same whether or not the address has an account waiting for verification; the limits count
// the address, not the account, for the same reason.
void resend_verification_code(Request& request) {
  auto& exchange = request.exchange;
  const auto email = checked_email(exchange.json());
  exchange.state.limiter.take(kCodeResendCoolDown, email);
  exchange.state.limiter.take(kCodesPerAddress, email);
  auto& db = exchange.db();
  Transaction transaction(db);
  if (const auto account = find_account(db, email); account && !account->verified) {
    // Within a minute of the last code (sent at sign-up or sign-in) that code stays the one to use.
    send_verification_code(exchange, account->id, account->email);
  }
  transaction.commit();
  reply_success(exchange.response);
}

// Answers the same whether or not the address has an account, so the form cannot be used to find accounts.
void request_password_reset(Request& request) {
  auto& exchange = request.exchange;
  const auto email = checked_email(exchange.json());
  exchange.state.limiter.take(kResetRequestsPerPeer, exchange.request.remote_addr);
  exchange.state.limiter.take(kResetRequestsPerAddress, email);
  auto& db = exchange.db();
  Transaction transaction(db);
  if (const auto account = find_account(db, email)) {
    const auto token = random_hex(32);
    db.prepare("INSERT INTO password_reset_tokens (token_hash, user_id, expires_at) VALUES (?1, ?2, ?3)")
        .bind_all(secret_hash(token), account->id, system_now() + kResetLinkLifetimeSeconds)
        .run();
    exchange.state.outbox.send(db, OutboxChannel::Email, account->email, "Reset your Mavoli password",
                               "Open this link to choose a new password (valid for one hour):\n"
                               "/auth/reset-password?token=" +
                                   token);
  }
  transaction.commit();
  reply_success(exchange.response);
}

void confirm_password_reset(Request& request) {
  auto& exchange = request.exchange;
  const auto body = exchange.json();
  const auto token = body.require_string("token", 128);
  const auto password = body.require_string("password", kMaxPasswordLength);
  const auto confirmation = body.require_string("confirmPassword", kMaxPasswordLength);
  check_new_password("password", password);
  if (password != confirmation) form_error("confirmPassword", "Passwords don't match");

  const auto& peer = exchange.request.remote_addr;
  exchange.state.limiter.require_allowed(kResetFailuresPerPeer, peer);
  // Hashed before the write lock is taken: the hash takes a noticeable time, and other writers would wait
  // for it.
  const auto hash = exchange.state.passwords.hash(password);
  if (!hash) throw std::runtime_error("password hashing failed");

  auto& db = exchange.db();
  Transaction transaction(db);
  auto lookup = db.prepare(
      "SELECT user_id, expires_at FROM password_reset_tokens WHERE token_hash = ?1 AND used_at IS NULL");
  lookup.bind_all(secret_hash(token));
  if (!lookup.step()) {
    exchange.state.limiter.record(kResetFailuresPerPeer, peer);
    throw HttpError(400, "Invalid or already used reset link");
  }
  const auto user_id = lookup.text(0);
  if (lookup.integer(1) <= system_now()) throw HttpError(410, "This reset link has expired");
  // A new password ends everything the old one (or a stolen link) could still use: every reset link of the
  // account, every session and every provider token not yet exchanged.
  const auto now = system_now();
  db.prepare("UPDATE password_reset_tokens SET used_at = ?1 WHERE user_id = ?2 AND used_at IS NULL")
      .bind_all(now, user_id)
      .run();
  db.prepare("UPDATE users SET password_hash = ?1 WHERE id = ?2").bind_all(*hash, user_id).run();
  db.prepare("DELETE FROM sessions WHERE user_id = ?1").bind_all(user_id).run();
  db.prepare("DELETE FROM provider_tokens WHERE user_id = ?1 AND used_at IS NULL").bind_all(user_id).run();
  transaction.commit();
  reply_success(exchange.response, {{"redirectTo", "/auth"}});
}

void sign_out(Request& request) {
  auto& exchange = request.exchange;
  if (const auto token = session_token_of(exchange.request))
    exchange.state.sessions.end(exchange.db(), *token);
  exchange.response.set_header("Set-Cookie", expired_session_cookie());
  reply_success(exchange.response);
}

// IANA zone names: "Australia/Sydney", "America/Argentina/Buenos_Aires", "Etc/GMT+10", "UTC".
bool is_time_zone_name(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '/' || name.back() == '/' ||
      name.find("..") != std::string_view::npos || name.find("//") != std::string_view::npos) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '_' || c == '+' || c == '-';
  });
}

void set_time_zone(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto zone = exchange.json().require_string("timezone", 64);
  if (!is_time_zone_name(zone)) throw HttpError(400, "Invalid time zone");
  exchange.db().prepare("UPDATE users SET timezone = ?1 WHERE id = ?2").bind_all(zone, context.user.id).run();
  reply_success(exchange.response);
}

// The demonstration accounts for the sign-in page of a service started with the demonstration data: each
// account of the seed that still exists, with its name and job. Never a password.
void demonstration_accounts(Request& request) {
  auto& exchange = request.exchange;
  nlohmann::json accounts = nlohmann::json::array();
  if (exchange.state.demonstration) {
    const auto seed = nlohmann::json::parse(demo_seed_json());
    for (const auto& seeded : seed.at("users")) {
      auto row = exchange.db().prepare(
          "SELECT email, trim(COALESCE(first_name, '') || ' ' || COALESCE(last_name, '')), "
          "COALESCE(job_title, '') FROM users WHERE id = ?1");
      row.bind_all(seeded.at("id").get<std::string>());
      if (!row.step()) continue;
      accounts.push_back({{"email", row.text(0)}, {"name", row.text(1)}, {"role", row.text(2)}});
    }
  }
  reply_success(exchange.response,
                {{"demonstration", exchange.state.demonstration}, {"accounts", std::move(accounts)}});
}

void declare_routes(RouteTable& routes) {
  // Signing in, signing up and their codes come before any session; signing out answers with or without one.
  routes.add({.method = "GET", .path = "/api/auth/demonstration", .scope = Scope::Public,
              .handler = demonstration_accounts});
  const struct {
    const char* path;
    Handler handler;
  } account_routes[] = {
      {"/api/auth/login", sign_in},
      {"/api/auth/signup", sign_up},
      {"/api/auth/verify-email", verify_email},
      {"/api/auth/send-otp", resend_verification_code},
      {"/api/auth/reset-password", request_password_reset},
      {"/api/auth/reset-password/confirm", confirm_password_reset},
      {"/api/auth/signout", sign_out},
  };
  for (const auto& route : account_routes) {
    routes.add({.method = "POST", .path = route.path, .scope = Scope::Public, .writes = true,
                .handler = route.handler});
  }
  routes.add({.method = "POST", .path = "/api/settings/timezone", .writes = true, .handler = set_time_zone});
}

const ModuleRegistration registered{{.name = "auth", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::auth
