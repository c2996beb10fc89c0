// The test-mode billing of the host plan over HTTPS: the stand-in card form's payment methods (never a card
// number), promotion codes, and a host organisation created with both.

#include <gtest/gtest.h>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;

// Drives the billing endpoints through the demo service and then reads its database, so each rule
// is checked both in the answer and in what was stored. A payment method is created first, under a
// user; its id then goes into the request for a host organisation, together with an optional
// promotion code and currency. Creating the organisation ties the payment method to it, after
// which the same id is refused. The tables of refused requests start from one valid body and
// change it a little, so a 400 points at the change named in the row.
const json kCard = {{"cardholderName", "Priya Sharma"},
                    {"brand", "visa"},
                    {"last4", "4242"},
                    {"expMonth", 12},
                    {"expYear", 2099}};

// Takes the body by value, so kCard itself stays as it is. A key already there is overwritten and
// a new one is added: {"expMonth", 13} replaces the 12, while "cvc" joins the five card fields.
json with(json body, const json& changes) {
  for (const auto& [key, value] : changes.items()) body[key] = value;
  return body;
}

class BillingTest : public testing::DemoServiceTest {
 protected:
  // Throws instead of using ASSERT_EQ, because the fatal gtest assertions only work in functions
  // returning void. The exception still fails the calling test.
  std::string payment_method(const char* email) {
    auto answer = send("POST", "/api/billing/test-payment-method", email, kCard);
    if (answer.status != 201) throw std::runtime_error("payment method refused: " + answer.body.dump());
    return answer.body["paymentMethodId"];
  }
  // The billing keys land at the top level of the request, beside the name and the account type,
  // and would replace a key of the same name.
  json host_organisation(const std::string& name, const json& billing) {
    return with({{"name", name},
                 {"description", ""},
                 {"businessNumber", ""},
                 {"accountType", "host"},
                 {"termsVersion", "2026-01"},
                 {"discipline", nullptr},
                 {"mailPrefix", nullptr}},
                billing);
  }
};

TEST_F(BillingTest, PaymentMethodKeepsOnlyWhatIdentifiesTheCard) {
  const struct {
    json changes;
    const char* why;
  } refused[] = {
      {{{"last4", "4242424242424242"}}, "a whole card number"},
      {{{"last4", "42a2"}}, "not digits"},
      {{{"last4", "424"}}, "too short"},
      {{{"expMonth", 13}}, "no such month"},
      {{{"expYear", 2020}}, "expired"},
      {{{"expYear", "2099"}}, "year as text"},
      {{{"brand", "diners"}}, "unknown brand"},
      {{{"cardholderName", "   "}}, "no holder"},
  };
  for (const auto& row : refused) {
    EXPECT_EQ(send("POST", "/api/billing/test-payment-method", kPriya, with(kCard, row.changes)).status, 400)
        << row.why;
  }
  // The card is valid here, so the 401 comes from the empty user alone.
  EXPECT_EQ(send("POST", "/api/billing/test-payment-method", "", kCard).status, 401);
  // Must run before the successful request below: zero rows shows that neither the refused cards
  // nor the request without a user stored anything.
  EXPECT_EQ(single_text("SELECT count(*) FROM test_payment_methods"), "0");

  // Whatever else a client sends along is not kept.
  auto created = send("POST", "/api/billing/test-payment-method", kPriya,
                      with(kCard, {{"number", "4111111111111111"}, {"cvc", "737"}}));
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.body["last4"], "4242");
  // Searching a dump of the whole database would also find the number in a table this test does
  // not know about. The number sent ends in 1111, so it cannot be confused with the stored last4
  // of 4242.
  const auto dump = testing::dump_database(running_->service().database_path());
  EXPECT_EQ(dump.find("4111111111111111"), std::string::npos);
  EXPECT_EQ(single_text("SELECT u.email || ' ' || m.last4 || ' ' || m.exp_month || '/' || m.exp_year "
                        "FROM test_payment_methods m JOIN users u ON u.id = m.user_id WHERE m.id = ?1",
                        created.body["paymentMethodId"].get<std::string>()),
            std::string(kPriya) + " 4242 12/2099");
}

TEST_F(BillingTest, PromotionCodesAreCheckedWithoutLetterCase) {
  const struct {
    const char* code;
    bool valid;
    const char* text;
  } codes[] = {
      {"BUILD20", true, "20% off your first three months"},
      {" build20 ", true, "20% off your first three months"},
      {"LAUNCH2024", false, "This code has expired."},
      {"NOPE", false, "Invalid code."},
      {"", false, "Invalid code."},
  };
  // A code that does not apply is still answered with 200; only "valid" tells the cases apart, and
  // it also decides whether the text is under "description" or "error". The row " build20 " shows
  // that surrounding spaces are ignored as well as case.
  for (const auto& row : codes) {
    auto answer = send("POST", "/api/billing/validate-promo", kPriya, {{"code", row.code}});
    ASSERT_EQ(answer.status, 200) << row.code;
    EXPECT_EQ(answer.body["valid"], row.valid) << row.code;
    EXPECT_EQ(answer.body[row.valid ? "description" : "error"], row.text) << row.code;
  }
}

TEST_F(BillingTest, HostOrganisationTakesTheUsersUnusedPaymentMethod) {
  const auto method = payment_method(kPriya);
  const auto jakes_method = payment_method(kJake);
  // Counted before the refusals, so the later comparison holds whatever organisations the demo
  // data starts with.
  const auto organisations_before = single_text("SELECT count(*) FROM organisations");
  const struct {
    json billing;
    const char* why;
  } refused[] = {
      {{{"paymentMethodId", jakes_method}}, "someone else's card"},
      {{{"paymentMethodId", "pm_test_unknown"}}, "no such card"},
      {{{"paymentMethodId", method}, {"promoCode", "LAUNCH2024"}}, "expired code"},
      {{{"paymentMethodId", method}, {"billingCurrency", "XYZ"}}, "unsupported currency"},
  };
  // The last two rows send Priya's own unused method, so only the code or the currency can be at
  // fault. The same method must still work below, which shows that a refusal does not use it up.
  for (const auto& row : refused) {
    EXPECT_EQ(
        send("POST", "/api/organisations", kPriya, host_organisation("Kestrel Projects", row.billing)).status,
        400)
        << row.why;
  }
  // A refused billing leaves no organisation behind.
  EXPECT_EQ(single_text("SELECT count(*) FROM organisations"), organisations_before);

  auto created = send(
      "POST", "/api/organisations", kPriya,
      host_organisation("Kestrel Projects",
                        {{"paymentMethodId", method}, {"promoCode", "build20"}, {"billingCurrency", "NZD"}}));
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string organisation = created.body["data"]["id"];
  // The link to the organisation is what marks the method as used.
  EXPECT_EQ(single_text("SELECT organisation_id FROM test_payment_methods WHERE id = ?1", method),
            organisation);
  EXPECT_EQ(single_text("SELECT billing_currency || ' ' || promo_code FROM organisation_billing WHERE "
                        "organisation_id = ?1",
                        organisation),
            "NZD build20");

  // One card pays for one organisation.
  EXPECT_EQ(send("POST", "/api/organisations", kPriya,
                 host_organisation("Kestrel Holdings", {{"paymentMethodId", method}}))
                .status,
            400);
}

}  // namespace
}  // namespace mavoli::service
