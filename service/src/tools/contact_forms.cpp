// The support, feedback and referral forms of the user menu. Each message goes to the team's mailbox through
// the outbox, sent in the name of the signed-in account.

#include "core/attempt_limiter.hpp"
#include "core/email_address.hpp"
#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/plain_text.hpp"
#include "core/request_context.hpp"
#include "core/module.hpp"

namespace mavoli::service::tools::contact_forms {
namespace {

constexpr std::size_t kMaxSubjectLength = 200;
constexpr std::size_t kMaxMessageLength = 10'000;
// Each form sends a mail to the team: an account cannot turn it into a stream of mail.
constexpr AttemptRule kFormsPerAccount{"contact-form", 10, 60 * 60};

struct ContactForm {
  std::string_view path;
  std::string_view mailbox;
  std::string_view subject_prefix;
};

constexpr ContactForm kForms[] = {
    {"/api/support", "support@mavoli.example", "Support request"},
    {"/api/feedback", "feedback@mavoli.example", "Feedback"},
    {"/api/referandearn", "referrals@mavoli.example", "Referral"},
};

std::string display_name(const SignedInUser& user) {
  return trimmed(user.first_name.value_or("") + " " + user.last_name.value_or(""));
}

void send_form(Request& request, const ContactForm& form) {
  auto& exchange = request.exchange;
  const auto& context = request.user();
  exchange.state.limiter.take(kFormsPerAccount, context.user.id);
  const auto body = exchange.json();
  // The reply goes to the account that sent the form, never to an address typed into the request.
  const auto email = normalise_email(body.require_string("email", 320));
  if (email != normalise_email(context.user.email))
    throw HttpError(400, "The e-mail address must be the one of your account");
  // A subject is one line: a line break in it would start a header (or a log line) of its own.
  const auto subject = single_line(body.require_string("subject", kMaxSubjectLength * 4));
  const auto message = trimmed(body.require_string("message", kMaxMessageLength * 2));
  if (subject.empty()) throw HttpError(400, "Subject is required");
  if (message.empty()) throw HttpError(400, "Message is required");
  if (subject.size() > kMaxSubjectLength) throw HttpError(400, "Subject must be at most 200 characters");
  if (message.size() > kMaxMessageLength) throw HttpError(400, "Message must be at most 10000 characters");

  std::string text = "From: ";
  const auto name = display_name(context.user);
  text += name.empty() ? context.user.email : name + " <" + context.user.email + ">";
  text += "\nUser id: " + context.user.id;
  if (const auto* organisation = context.active_organisation()) {
    text += "\nOrganisation: " + organisation->name + " (" + organisation->id + ")";
  }
  text += "\n\n" + message + "\n";
  exchange.state.outbox.send(exchange.db(), OutboxChannel::Email, form.mailbox,
                             std::string(form.subject_prefix) + ": " + subject, text);
  reply_success(exchange.response);
}

void declare_routes(RouteTable& routes) {
  for (const auto& form : kForms) {
    routes.add({.method = "POST", .path = std::string(form.path), .writes = true,
                .handler = [&form](Request& request) { send_form(request, form); }});
  }
}

const ModuleRegistration registered{{.name = "contact_forms", .routes = declare_routes}};

}  // namespace

}  // namespace mavoli::service::tools::contact_forms
