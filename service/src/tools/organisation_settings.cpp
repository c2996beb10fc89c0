// The organisation settings page: information (name, description, business number, discipline), the main
// office and the mail reference prefix. Changing them needs can_manage_settings in the organisation
// (administrators hold every key).

#include "core/business_number.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/plain_text.hpp"
#include "core/module.hpp"
#include "tools/addresses.hpp"
#include "tools/identity_json.hpp"

namespace mavoli::service::tools::organisation_settings {
namespace {

using nlohmann::json;

// The longest name accepted, matching "less than 50" in the message: 49 passes and 50 is refused.
// It is compared after trimming.
constexpr std::size_t kMaxOrganisationNameLength = 49;
constexpr std::size_t kMaxOfficeNameLength = 100;
constexpr std::size_t kMaxMailPrefixLength = 8;

// True for a field sent as null as well. optional_string gives nullopt both for null and for a
// field left out, so update_information needs this test to tell "clear it" from "keep it".
bool present(const JsonBody& body, std::string_view field) {
  return body.json().contains(field);
}

// A text field that may be cleared: nullopt when it was sent as null or blank.
std::optional<std::string> clearable_text(const JsonBody& body, std::string_view field, std::size_t longest) {
  // The limit is handed over for the text as sent, before trimming. A caller with a tighter limit
  // on the trimmed text checks that itself, as update_mail_prefix does.
  const auto value = body.optional_string(field, longest);
  if (!value) return std::nullopt;
  auto text = trimmed(*value);
  if (text.empty()) return std::nullopt;
  return text;
}

// Fields left out of the body keep their stored value; fields sent as null or blank are cleared.
void update_information(Request& request) {
  auto& exchange = request.exchange;
  const auto& organisation_id = request.organisation().id;
  const auto body = exchange.json();
  const auto name = trimmed(body.require_string("name", 200));
  if (name.size() < 2) throw HttpError(400, "Organisation name must be at least 2 characters.");
  if (name.size() > kMaxOrganisationNameLength)
    throw HttpError(400, "Organisation name must be less than 50 characters.");
  const auto description = clearable_text(body, "description", 2000);
  const auto discipline = clearable_text(body, "discipline", 100);
  // Stays unset when the number was left out, sent as null, or empty once cleaned, so an empty
  // string is never stored. The length is checked on the cleaned number.
  std::optional<std::string> business_number;
  if (const auto typed = body.optional_string("businessNumber", 200)) {
    business_number = cleaned_business_number(*typed);
    if (business_number->empty()) business_number.reset();
  }
  if (business_number && business_number->size() > kMaxBusinessNumberLength)
    throw HttpError(400, "Business number must be less than 50 characters.");

  auto& db = exchange.db();
  // The duplicate check and all updates share one transaction: a refusal on the way leaves before
  // commit(), so the name cannot change without the other fields.
  Transaction transaction(db);
  auto current = db.prepare("SELECT business_number FROM organisations WHERE id = ?1");
  current.bind_all(organisation_id);
  if (!current.step()) throw HttpError(404, "Organisation not found");
  // The number the organisation will have after this save. A body with only a name keeps the
  // stored number, and the duplicate check has to use that one, not the missing value.
  const auto stored_number = present(body, "businessNumber") ? business_number : current.optional_text(0);
  // The same rule as at creation: no two organisations share both name and business number.
  auto duplicate = db.prepare(
      "SELECT 1 FROM organisations WHERE id <> ?1 AND lower(name) = lower(?2) "
      "AND COALESCE(business_number, '') = COALESCE(?3, '')");
  // COALESCE lets two missing numbers count as equal; a plain comparison of nulls would never
  // match. "Acme" and "ACME", both without a number, therefore collide. The organisation's own row
  // is left out, or saving unchanged details would be refused.
  duplicate.bind_all(organisation_id, name, stored_number);
  if (duplicate.step()) throw HttpError(409, "An organisation with identical details already exists");

  db.prepare("UPDATE organisations SET name = ?1, business_number = ?2 WHERE id = ?3")
      .bind_all(name, stored_number, organisation_id)
      .run();
  // The name is required and so always written, but description and discipline have an update of
  // their own that runs only when the field was sent.
  if (present(body, "description")) {
    db.prepare("UPDATE organisations SET description = ?1 WHERE id = ?2")
        .bind_all(description, organisation_id)
        .run();
  }
  if (present(body, "discipline")) {
    db.prepare("UPDATE organisations SET discipline = ?1 WHERE id = ?2")
        .bind_all(discipline, organisation_id)
        .run();
  }
  transaction.commit();
  reply_success(exchange.response, {{"message", "Organisation information updated"},
                                    {"data", *organisation_record(db, organisation_id)}});
}

// A missing name becomes "Main Office", while a blank one is trimmed to nothing and refused. Name
// and address are both read and checked before anything is saved.
void update_office(Request& request) {
  auto& exchange = request.exchange;
  const auto& organisation_id = request.organisation().id;
  const auto body = exchange.json();
  const auto name = trimmed(body.optional_string("name", 500).value_or("Main Office"));
  if (name.size() < 2) throw HttpError(400, "Office name must be at least 2 characters.");
  if (name.size() > kMaxOfficeNameLength) throw HttpError(400, "Office name must be at most 100 characters.");
  const auto address = street_address_from(body);
  auto& db = exchange.db();
  save_organisation_office(db, organisation_id, name, address);
  reply_success(exchange.response, {{"message", "Office address updated"},
                                    {"data", *organisation_office_json(db, organisation_id)}});
}

// Unlike the information form, this request has one field, so leaving it out clears the prefix
// just as null or blank does. The reply returns what was stored, with null for a cleared prefix.
void update_mail_prefix(Request& request) {
  auto& exchange = request.exchange;
  const auto& organisation_id = request.organisation().id;
  const auto prefix = clearable_text(exchange.json(), "mailPrefix", 200);
  // Checked after trimming, so spaces around a prefix of 8 do not count against it.
  if (prefix && prefix->size() > kMaxMailPrefixLength)
    throw HttpError(400, "Mail prefix can be a maximum 8 characters.");
  exchange.db()
      .prepare("UPDATE organisations SET mail_prefix = ?1 WHERE id = ?2")
      .bind_all(prefix, organisation_id)
      .run();
  reply_success(exchange.response, {{"message", "Organisation mail prefix updated successfully"},
                                    {"mailPrefix", optional_json(prefix)}});
}

void declare_routes(RouteTable& routes) {
  // Gives every route added through it the same scope, permission and write flag. The handlers
  // make no permission check of their own, so a settings route added another way has to declare
  // these itself.
  const auto settings = [&](std::string method, std::string path, Handler handler) {
    routes.add({.method = std::move(method),
                .path = std::move(path),
                .scope = Scope::Organisation,
                .permission = "can_manage_settings",
                .writes = true,
                .handler = std::move(handler)});
  };
  settings("POST", "/api/organisations/{organisationId}/settings/info", update_information);
  settings("POST", "/api/organisations/{organisationId}/settings/address", update_office);
  settings("PUT", "/api/organisations/{organisationId}/mail-prefix", update_mail_prefix);
}

const ModuleRegistration registered{{.name = "organisation_settings", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::organisation_settings
