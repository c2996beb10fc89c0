// Sign-in through an external identity provider, played on this machine by a page where the tester picks one
// of the accounts: the browser is handed a one-time token, which the program exchanges for its session.
// Linking a provider to the signed-in account takes the same way: the program asks for a one-time link
// ticket, opens the provider page with it in the system browser (which has no session of its own), and the
// page's answer comes back through the same token and return link as a sign-in. Unlinking forgets the
// identity.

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
constexpr std::int64_t kLinkTicketLifetimeSeconds = 10 * 60;

void create_link_tickets(Connection& db) {
  db.exec(R"sql(
CREATE TABLE provider_link_tickets (
  ticket_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  provider TEXT NOT NULL CHECK (provider IN ('google', 'microsoft', 'apple')),
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
)sql");
}

const Migration kMigrations[] = {{1, "provider_link_tickets", create_link_tickets}};

std::string provider_label(const std::string& provider) {
  if (provider == "google") return "Google";
  if (provider == "microsoft") return "Microsoft";
  return "Apple";
}

// The account a link request is for: the one that asked for the ticket (never whoever the browser happens to
// be signed in as, so another site cannot post a link of its choosing). The ticket is used up. nullopt for
// no link request.
std::optional<std::string> linking_user(Request& request, const std::string& provider, const std::string& link) {
  if (link.empty()) return std::nullopt;
  auto& db = request.db();
  auto ticket = db.prepare(
      "SELECT user_id FROM provider_link_tickets WHERE ticket_hash = ?1 AND provider = ?2 AND used_at IS NULL "
      "AND expires_at > ?3");
  ticket.bind_all(secret_hash(link), provider, system_now());
  if (!ticket.step()) throw HttpError(401, "This link request has expired. Start it again from the program.");
  const auto user_id = ticket.text(0);
  db.prepare("UPDATE provider_link_tickets SET used_at = ?1 WHERE ticket_hash = ?2")
      .bind_all(system_now(), secret_hash(link))
      .run();
  return user_id;
}

void identity_page(Request& request, const std::string& provider) {
  auto& exchange = request.exchange;
  const auto return_to = clean_return_path(exchange.query("returnTo").value_or("/"));
  const auto link = exchange.query("link").value_or("");
  std::string page = "<!doctype html><meta charset=\"utf-8\"><title>Sign in with " + html_escape(provider) +
                     "</title><h1>" + (link.empty() ? "Choose an account" : "Choose the account to link") +
                     "</h1><form method=\"post\"><input type=\"hidden\" "
                     "name=\"returnTo\" value=\"" +
                     html_escape(return_to) + "\"><input type=\"hidden\" name=\"link\" value=\"" +
                     html_escape(link) + "\">";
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
  const auto link = form.count("link") ? form.find("link")->second : std::string();

  auto& db = exchange.db();
  Transaction transaction(db);
  // Linking records the chosen identity for the account that asked, and signs that account back in.
  const auto linking = linking_user(request, provider, link);
  auto lookup = db.prepare(
      "SELECT email, trim(COALESCE(first_name, '') || ' ' || COALESCE(last_name, '')) FROM users "
      "WHERE id = ?1 AND email_verified_at IS NOT NULL");
  lookup.bind_all(user->second);
  if (!lookup.step()) throw HttpError(404, "Unknown account");
  const auto email = lookup.text(0);
  const auto name = lookup.text(1);
  const auto account = linking.value_or(user->second);
  const auto token = random_hex(32);
  db.prepare(
        "INSERT INTO provider_tokens (token_hash, user_id, provider, return_to, expires_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)")
      .bind_all(secret_hash(token), account, provider, return_to, system_now() + kTokenLifetimeSeconds)
      .run();
  db.prepare(
        "INSERT INTO provider_identities (user_id, provider, email, name) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (user_id, provider) DO UPDATE SET email = excluded.email, name = excluded.name")
      .bind_all(account, provider, email, name)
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

// A one-time ticket for linking `provider` to the signed-in account from a browser without its session:
// the address of the provider page to open.
void start_link(Request& request, const std::string& provider) {
  const auto& user = request.user().user;
  const auto return_to = clean_return_path(request.json().optional_string("returnTo", 512).value_or("/"));
  const auto ticket = random_hex(32);
  request.db()
      .prepare("INSERT INTO provider_link_tickets (ticket_hash, user_id, provider, expires_at) VALUES (?1, ?2, ?3, ?4)")
      .bind_all(secret_hash(ticket), user.id, provider, system_now() + kLinkTicketLifetimeSeconds)
      .run();
  reply_success(request.response(), {{"url", "/auth/" + provider + "?returnTo=" +
                                                 httplib::detail::encode_query_param(return_to) + "&link=" + ticket}});
}

// Refused when the identity is the only way left to sign in (no password, no other provider).
void unlink(Request& request, const std::string& provider) {
  const auto& user = request.user().user;
  auto& db = request.db();
  const auto label = provider_label(provider);
  Transaction transaction(db);
  auto linked = db.prepare("SELECT 1 FROM provider_identities WHERE user_id = ?1 AND provider = ?2");
  linked.bind_all(user.id, provider);
  if (!linked.step()) throw HttpError(404, "Your account is not linked to " + label + ".");
  auto other_ways = db.prepare(
      "SELECT (SELECT password_hash IS NOT NULL FROM users WHERE id = ?1) OR EXISTS (SELECT 1 FROM "
      "provider_identities WHERE user_id = ?1 AND provider <> ?2)");
  other_ways.bind_all(user.id, provider);
  if (!other_ways.step() || other_ways.integer(0) == 0)
    throw HttpError(409, "Set a password before unlinking " + label + ": it is your only way to sign in.");
  db.prepare("DELETE FROM provider_identities WHERE user_id = ?1 AND provider = ?2").bind_all(user.id, provider).run();
  transaction.commit();
  reply_success(request.response(), {{"message", label + " account unlinked successfully"}});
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
  for (const std::string provider : kProviders) {
    routes.add({.method = "POST", .path = "/api/auth/" + provider + "/link", .writes = true,
                .handler = [provider](Request& request) { start_link(request, provider); }});
    routes.add({.method = "POST", .path = "/api/auth/" + provider + "/unlink", .writes = true,
                .handler = [provider](Request& request) { unlink(request, provider); }});
  }
  routes.add({.method = "POST", .path = "/api/auth/exchange-token", .scope = Scope::Public, .writes = true,
              .handler = exchange_token});
  routes.add({.method = "GET", .path = "/api/auth/oauth-info", .handler = remembered_identities});
}

const ModuleRegistration registered{{.name = "provider_sign_in",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::provider_sign_in
