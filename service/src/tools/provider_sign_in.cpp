// Sign-in through an external identity provider, played on this machine by a page where the tester picks one
// of the accounts: the browser is handed a one-time token, which the program exchanges for its session.

#include <httplib.h>

#include "core/clock.hpp"
#include "core/html_text.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"
#include "tools/account_flow.hpp"

namespace mavoli::service::tools::provider_sign_in {
namespace {

using nlohmann::json;

constexpr std::int64_t kTokenLifetimeSeconds = 5 * 60;
constexpr const char* kProviders[] = {"google", "microsoft", "apple"};

void identity_page(Request& request, const std::string& provider) {
  auto& exchange = request.exchange;
  const auto return_to = clean_return_path(exchange.query("returnTo").value_or("/"));
  std::string page = "<!doctype html><meta charset=\"utf-8\"><title>Sign in with " + html_escape(provider) +
                     "</title><h1>Choose an account</h1><form method=\"post\"><input type=\"hidden\" "
                     "name=\"returnTo\" value=\"" +
                     html_escape(return_to) + "\">";
  auto users = exchange.db().prepare(
      "SELECT id, email, trim(COALESCE(first_name, '') || ' ' || COALESCE(last_name, '')) FROM users "
      "WHERE email_verified_at IS NOT NULL ORDER BY email");
  while (users.step()) {
    page += "<p><button name=\"user\" value=\"" + html_escape(users.text(0)) + "\">" +
            html_escape(users.text(2)) + " &lt;" + html_escape(users.text(1)) + "&gt;</button></p>";
  }
  page += "</form>";
  exchange.response.set_header("Content-Security-Policy", "default-src 'none'; form-action 'self'");
  exchange.response.set_content(page, "text/html; charset=utf-8");
}

void choose_identity(Request& request, const std::string& provider) {
  auto& exchange = request.exchange;
  httplib::Params form;
  httplib::detail::parse_query_text(std::string(exchange.body()), form);
  const auto user = form.find("user");
  if (user == form.end()) throw HttpError(400, "No account chosen");
  const auto return_to = clean_return_path(form.count("returnTo") ? form.find("returnTo")->second : "/");

  auto& db = exchange.db();
  Transaction transaction(db);
  auto lookup = db.prepare(
      "SELECT email, trim(COALESCE(first_name, '') || ' ' || COALESCE(last_name, '')) FROM users "
      "WHERE id = ?1 AND email_verified_at IS NOT NULL");
  lookup.bind_all(user->second);
  if (!lookup.step()) throw HttpError(404, "Unknown account");
  const auto email = lookup.text(0);
  const auto name = lookup.text(1);
  const auto token = random_hex(32);
  db.prepare(
        "INSERT INTO provider_tokens (token_hash, user_id, provider, return_to, expires_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind_all(secret_hash(token), user->second, provider, return_to, system_now() + kTokenLifetimeSeconds)
      .run();
  db.prepare(
        "INSERT INTO provider_identities (user_id, provider, email, name) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (user_id, provider) DO UPDATE SET email = excluded.email, name = excluded.name")
      .bind_all(user->second, provider, email, name)
      .run();
  transaction.commit();
  exchange.response.set_redirect("/auth/native-callback?token=" + token + "&returnTo=" +
                                     httplib::detail::encode_query_param(return_to) + "&platform=desktop",
                                 303);
}

void exchange_token(Request& request) {
  auto& exchange = request.exchange;
  const auto token = exchange.json().require_string("token", 128);
  auto& db = exchange.db();
  Transaction transaction(db);
  auto lookup = db.prepare(
      "SELECT user_id, return_to FROM provider_tokens WHERE token_hash = ?1 AND used_at IS NULL AND "
      "expires_at > ?2");
  lookup.bind_all(secret_hash(token), system_now());
  if (!lookup.step()) throw HttpError(401, "Invalid or expired token");
  const auto user_id = lookup.text(0);
  const auto return_to = lookup.text(1);
  // Used once: a second exchange of the same token (a replayed link) signs nobody in.
  db.prepare("UPDATE provider_tokens SET used_at = ?1 WHERE token_hash = ?2")
      .bind_all(system_now(), secret_hash(token))
      .run();
  start_session(exchange, user_id);
  transaction.commit();
  reply_success(exchange.response, {{"returnTo", return_to}});
}

void remembered_identities(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  json answer = {{"google", nullptr}, {"microsoft", nullptr}};
  auto identities = exchange.db().prepare(
      "SELECT provider, email, name FROM provider_identities WHERE user_id = ?1 AND provider IN ('google', "
      "'microsoft')");
  identities.bind_all(context.user.id);
  while (identities.step()) {
    answer[identities.text(0)] = {{"email", identities.text(1)},
                                  {"name", identities.optional_text(2).value_or("")}};
  }
  reply_success(exchange.response, answer);
}

void declare_routes(RouteTable& routes) {
  // The stand-in page signs in as any account without a password: a development route, served only on a
  // service started for development (--dev-endpoints, or with the demonstration data).
  for (const char* provider : kProviders) {
    const auto path = std::string("/auth/") + provider;
    routes.add({.method = "GET", .path = path, .scope = Scope::Public, .development = true,
                .handler = [provider](Request& request) { identity_page(request, provider); }});
    routes.add({.method = "POST", .path = path, .scope = Scope::Public, .writes = true, .development = true,
                .handler = [provider](Request& request) { choose_identity(request, provider); }});
  }
  routes.add({.method = "POST", .path = "/api/auth/exchange-token", .scope = Scope::Public, .writes = true,
              .handler = exchange_token});
  routes.add({.method = "GET", .path = "/api/auth/oauth-info", .handler = remembered_identities});
}

const ModuleRegistration registered{{.name = "provider_sign_in", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::provider_sign_in
