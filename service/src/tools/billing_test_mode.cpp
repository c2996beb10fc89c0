// The local service's stand-in for the payment processor, always in test mode: the host plan's card form
// stores a test payment method (holder, brand, last four digits and expiry: never a card number or security
// code), and promotion codes are checked against the codes the service knows.

#include "tools/billing_test_mode.hpp"

#include <array>
#include <ctime>

#include "core/clock.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/plain_text.hpp"
#include "core/random_values.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"

namespace mavoli::service::tools::billing_test_mode {
namespace {

using nlohmann::json;

// Keeps the card details entered for a host plan, answers whether a promotion code can be used,
// and ties both to a new organisation. A payment method is first stored without an organisation,
// and its generated id goes back to the page. When that id comes in again as `paymentMethodId`,
// record_new_organisation_billing claims the row for the organisation. check_promotion_code serves
// both the page's early check and the final creation, so a code that expires between the two is
// refused at the second.
constexpr std::array<std::string_view, 4> kCardBrands = {"visa", "mastercard", "amex", "card"};
constexpr std::array<std::string_view, 14> kBillingCurrencies = {
    "AUD", "USD", "EUR", "GBP", "JPY", "INR", "KRW", "RUB", "THB", "VND", "TRY", "CAD", "NZD", "SGD"};

// The comparison is exact and case-sensitive, so "Visa" and "aud" are refused. N is deduced from
// the array, which lets one function serve both lists.
template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& known, std::string_view value) {
  for (const auto candidate : known) {
    if (candidate == value) return true;
  }
  return false;
}

// Year * 12 + month of today in UTC.
std::int64_t current_month_index() {
  const std::time_t now = static_cast<std::time_t>(system_now());
  std::tm parts{};
  // gmtime_r fills the caller's own struct, so requests running on several threads do not share a
  // result buffer.
  gmtime_r(&now, &parts);
  // tm_year counts from 1900 and tm_mon from 0: March 2025 gives 2025 * 12 + 3 = 24303. The expiry
  // check builds year * 12 + month on the same scale, so a card expiring in 03/2025 passes in
  // March and fails in April, at 24304.
  return (parts.tm_year + 1900) * 12LL + parts.tm_mon + 1;
}

void create_payment_method(Request& request) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  const auto body = exchange.json();
  const auto holder = trimmed(body.require_string("cardholderName", 200));
  if (holder.empty()) throw HttpError(400, "Cardholder name is required.");
  // This limit applies after trimming, so padding does not count against it. size() counts bytes,
  // so an accented letter uses up more than one.
  if (holder.size() > 100) throw HttpError(400, "Cardholder name is too long.");
  const auto brand = body.require_string("brand", 20);
  if (!one_of(kCardBrands, brand)) throw HttpError(400, "Unknown card brand");
  // Exactly four digits: a longer number here would be a card number, which is never stored.
  const auto last4 = body.require_string("last4", 4);
  // Both tests are needed: find_first_not_of also returns npos for "" and "12", which hold no
  // character that is not a digit.
  if (last4.size() != 4 || last4.find_first_not_of("0123456789") != std::string::npos)
    throw HttpError(400, "last4 must be the last four digits of the card");
  const auto month = body.require_integer("expMonth");
  const auto year = body.require_integer("expYear");
  if (month < 1 || month > 12) throw HttpError(400, "Enter the expiry as MM/YY.");
  // The year must come in full: 2027 passes, 27 does not.
  if (year < 2000 || year > 2099) throw HttpError(400, "Enter the expiry as MM/YY.");
  // A card is good until the end of its expiry month.
  if (year * 12 + month < current_month_index()) throw HttpError(400, "This card has expired.");

  const auto id = "pm_test_" + random_hex(12);
  exchange.db()
      .prepare(
          "INSERT INTO test_payment_methods (id, user_id, cardholder_name, brand, last4, exp_month, "
          "exp_year) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
      .bind_all(id, context.user.id, holder, brand, last4, month, year)
      .run();
  reply_success(exchange.response,
                {{"paymentMethodId", id},
                 {"brand", brand},
                 {"last4", last4},
                 {"expMonth", month},
                 {"expYear", year},
                 {"testMode", true}},
                201);
}

struct PromotionCheck {
  bool valid = false;
  std::string text;  // the description when valid, else why not
};

// The database compares expires_at with the present as text, which gives time order only while
// stored times have the same fixed-width UTC form. A code without expires_at yields 0 and does not
// expire; one whose time equals now has expired.
PromotionCheck check_promotion_code(Connection& db, std::string_view code) {
  auto row = db.prepare(
      "SELECT description, expires_at IS NOT NULL AND expires_at <= strftime('%Y-%m-%dT%H:%M:%fZ', 'now') "
      "FROM promotion_codes WHERE code = ?1");
  row.bind_all(code);
  if (!row.step()) return {false, "Invalid code."};
  if (row.integer(1) != 0) return {false, "This code has expired."};
  return {true, row.text(0)};
}

// A code that is not valid is a successful check with `valid` false, as the page expects.
void validate_promotion_code(Request& request) {
  auto& exchange = request.exchange;
  const auto code = trimmed(exchange.json().require_string("code", 200));
  // An empty or overlong code gets the same answer as an unknown one, without a query.
  if (code.empty() || code.size() > 64) {
    reply_success(exchange.response, {{"valid", false}, {"error", "Invalid code."}});
    return;
  }
  const auto check = check_promotion_code(exchange.db(), code);
  if (check.valid) {
    reply_success(exchange.response, {{"valid", true}, {"description", check.text}});
  } else {
    reply_success(exchange.response, {{"valid", false}, {"error", check.text}});
  }
}

}  // namespace

void record_new_organisation_billing(Connection& db, const std::string& user_id,
                                     const std::string& organisation_id, const JsonBody& body) {
  const auto payment_method = body.optional_string("paymentMethodId", 64);
  auto promo_code = body.optional_string("promoCode", 200);
  if (promo_code) {
    // A code of nothing but spaces counts as no code: it is neither checked nor a reason to write
    // a billing row.
    promo_code = trimmed(*promo_code);
    if (promo_code->empty()) promo_code.reset();
  }
  const auto currency = body.optional_string("billingCurrency", 8);
  if (!payment_method && !promo_code && !currency) return;

  // The currency and the code are checked before the first write, so a refusal here leaves the
  // payment method unclaimed.
  if (currency && !one_of(kBillingCurrencies, *currency))
    throw HttpError(400, "Unsupported billing currency");
  if (promo_code) {
    const auto check = check_promotion_code(db, *promo_code);
    if (!check.valid) throw HttpError(400, check.text);
  }
  if (payment_method) {
    db.prepare(
          "UPDATE test_payment_methods SET organisation_id = ?1 "
          "WHERE id = ?2 AND user_id = ?3 AND organisation_id IS NULL")
        .bind_all(organisation_id, *payment_method, user_id)
        .run();
    // The update is itself the check: no changed row means the id is unknown, belongs to another
    // user or is already linked. The `organisation_id IS NULL` condition is what keeps a method
    // from being claimed twice.
    if (db.changes() == 0) throw HttpError(400, "Unknown payment method", "Enter the card details again");
  }
  // One given value is enough for a row. A body with just a payment method is stored with currency
  // AUD and a null promotion code.
  db.prepare(
        "INSERT INTO organisation_billing (organisation_id, billing_currency, promo_code) VALUES (?1, ?2, "
        "?3)")
      .bind_all(organisation_id, currency.value_or("AUD"), promo_code)
      .run();
}

namespace {

void declare_routes(RouteTable& routes) {
  routes.add({.method = "POST", .path = "/api/billing/test-payment-method", .scope = Scope::User, .writes = true,
              .handler = create_payment_method});
  // Not marked as writing, unlike the route above, because the handler just reads promotion_codes.
  routes.add({.method = "POST", .path = "/api/billing/validate-promo", .scope = Scope::User,
              .handler = validate_promotion_code});
}

// Constructed at program start, before main uses it; this object is what carries declare_routes
// out of the unnamed namespace.
const ModuleRegistration registered{{.name = "billing_test_mode", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::billing_test_mode
