#pragma once

#include <string>

#include "core/database.hpp"
#include "core/json_body.hpp"

namespace mavoli::service::tools::billing_test_mode {

// Called inside the transaction that creates a host organisation: links the test payment method the user
// entered just before (`paymentMethodId`) to the new organisation and records its billing currency and
// promotion code (`billingCurrency`, `promoCode`). Nothing is recorded when the body names none of them.
// HttpError 400 for a payment method that is not the user's or already pays for an organisation, an unknown
// or expired code, or an unsupported currency.
void record_new_organisation_billing(Connection& db, const std::string& user_id,
                                     const std::string& organisation_id, const JsonBody& body);

}  // namespace mavoli::service::tools::billing_test_mode
