// Password sign-in, sign-out and the signed-in user's time zone.

#include <algorithm>

#include "core/email_address.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/request_context.hpp"
#include "core/router.hpp"
#include "core/session_cookie.hpp"
#include "tools/tool_modules.hpp"

namespace mavoli::service::tools::auth {
namespace {

constexpr std::size_t kMaxPasswordLength = 1024;
constexpr std::string_view kAfterSignIn = "/dashboard";

[[noreturn]] void form_error(const std::string& field, const std::string& message) {
  throw HttpError(400, message, std::nullopt, {{"form", {{"errors", {{field, {message}}}}}}});
}

void sign_in(Exchange& exchange) {
  const auto body = exchange.json();
  const auto email = normalise_email(body.require_string("email", 320));
  const auto password = body.require_string("password", kMaxPasswordLength);
  if (!is_valid_email(email)) form_error("email", "Invalid email address");
  if (password.empty()) form_error("password", "Password is required");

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
  // One answer for an unknown address and a wrong password, so sign-in does not reveal who has an account.
  if (!stored_hash || !exchange.state.passwords.verify(*stored_hash, password)) {
    throw HttpError(401, "Invalid email or password");
  }

  const auto session = exchange.state.sessions.start(db, user_id);
  exchange.response.set_header("Set-Cookie",
                               session_cookie(session.token, session.lifetime_seconds, session.expires_at));
  reply_success(exchange.response, {{"redirectTo", kAfterSignIn}});
}

void sign_out(Exchange& exchange) {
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

void set_time_zone(Exchange& exchange) {
  const auto context = require_user(exchange);
  const auto zone = exchange.json().require_string("timezone", 64);
  if (!is_time_zone_name(zone)) throw HttpError(400, "Invalid time zone");
  exchange.db().prepare("UPDATE users SET timezone = ?1 WHERE id = ?2").bind_all(zone, context.user.id).run();
  reply_success(exchange.response);
}

}  // namespace

void register_routes(Router& router) {
  router.post("/api/auth/login", sign_in);
  router.post("/api/auth/signout", sign_out);
  router.post("/api/settings/timezone", set_time_zone);
}

}  // namespace mavoli::service::tools::auth
