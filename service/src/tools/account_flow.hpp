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

// Where one kind of six-digit e-mail code is kept: a table with the columns user_id (the key), code_hash,
// expires_at, attempts_left and sent_at. A code of one kind never answers for another.
struct CodeStore {
  const char* table;
};
// The code that confirms the account's own address (sign-up, sign-in of an unverified account, and the
// changes the signed-in user confirms from that address, such as a new password).
inline constexpr CodeStore kEmailCodes{"email_codes"};

// Replaces the user's code of `store` with a new random one and sends it to `email` through the outbox,
// unless one went out less than a minute ago (that one stays the one to use). True when a code was sent.
bool send_code(Exchange& exchange, CodeStore store, const std::string& user_id, const std::string& email);

// Sends the account's own address its e-mail code (as `send_code` with `kEmailCodes`).
void send_verification_code(Exchange& exchange, const std::string& user_id, const std::string& email);

enum class CodeCheck { Accepted, Missing, Expired, Wrong };

// Checks `code` against the user's code of `store`, inside the caller's transaction. An accepted code is
// used up; a wrong one costs an attempt (the last removes the code) and counts against the account's daily
// budget of wrong codes; an expired one is removed. HttpError 429 once the budget is spent.
CodeCheck check_code(Connection& db, CodeStore store, const std::string& user_id, std::string_view code);

// True for six digits, the only shape a code has.
bool is_code_shape(std::string_view code);

// A path inside the interface to return to: "/" for anything that is not plainly one (another site,
// a protocol-relative address, a script scheme).
std::string clean_return_path(std::string_view path);

// Hash of a one-time secret (code or token) as it is stored.
std::string secret_hash(std::string_view secret);

}  // namespace mavoli::service::tools
