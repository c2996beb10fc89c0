#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/database.hpp"

namespace mavoli::service {
class Exchange;
}

namespace mavoli::service::tools {

// The pieces the sign-in, sign-up, verification and provider flows share.

// What is wrong with a new password, in the words the sign-in form uses; empty when it is acceptable.
std::vector<std::string> password_rule_failures(std::string_view password);

// A 400 answer naming one form field, the shape the sign-in forms read.
[[noreturn]] void form_error(const std::string& field, const std::string& message);

// Starts a session for the user and puts its cookie on the answer.
void start_session(Exchange& exchange, const std::string& user_id);

inline constexpr const char* kSignedInHome = "/dashboard";

// Where a freshly signed-in user goes next: e-mail verification, then onboarding, then the dashboard.
std::string destination_after_sign_in(Connection& connection, const std::string& user_id);

// Replaces the user's e-mail code with a new random one and sends it through the outbox, unless a code went
// out less than a minute ago (that one stays the one to use).
void send_verification_code(Exchange& exchange, const std::string& user_id, const std::string& email);

// A path inside the interface to return to: "/" for anything that is not plainly one (another site,
// a protocol-relative address, a script scheme).
std::string clean_return_path(std::string_view path);

// Hash of a one-time secret (code or token) as it is stored.
std::string secret_hash(std::string_view secret);

}  // namespace mavoli::service::tools
