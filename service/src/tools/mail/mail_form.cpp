/*
 * Turns the JSON body of a compose request into a MailForm in memory, without looking anything up
 * in the database. read_mail_form takes the fields in a fixed order and hands lists and custom
 * fields to helpers. A fault of shape throws and ends the reading at once, while a fault the
 * writer can correct is added to the shared message list and reading goes on. A returned form can
 * therefore still be invalid, and the caller has to look at the messages too. For a mail that is
 * sent, check_required_for_sending runs afterwards on the same form and the same list.
 */
#include "tools/mail/mail_form.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include "core/calendar_dates.hpp"
#include "core/email_address.hpp"
#include "core/http_error.hpp"
#include "core/plain_text.hpp"

namespace mavoli::service::tools::mail {
namespace {

using nlohmann::json;

// Counted in characters, unlike the other text limits here, which count bytes. The number is also
// written out in the message of read_mail_form, so change both together.
constexpr std::size_t kMaxSubjectLength = 200;
constexpr std::size_t kMaxBodyBytes = 2'000'000;
// Applies to "to" and "cc" separately and counts entries before repeats are dropped.
constexpr std::size_t kMaxRecipients = 500;
constexpr std::size_t kMaxAttachments = 200;
constexpr std::size_t kMaxIdLength = 64;

// The array size must match the number of names. A larger size would leave empty entries at the
// end, and an attachment without a type, read as "", would then pass is_attachment_type.
constexpr std::array<std::string_view, 20> kAttachmentTypes = {
    "local",                  "document-reference",         "whiteboard-reference",  "mail-reference",
    "contract-reference",     "meeting-reference",          "observation-reference", "submittal-reference",
    "incident-reference",     "inspection-reference",       "permit-reference",      "method-statement-reference",
    "induction-reference",    "sds-reference",              "equipment-reference",   "site-diary-reference",
    "site-message-reference", "booking-reference",          "photo-reference",       "procurement-reference"};

// The characters taken as a number, in order, from `text` starting at `at`; false unless exactly `count`.
bool digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  return std::all_of(text.begin() + at, text.begin() + at + count, [](unsigned char c) { return std::isdigit(c); });
}

// An id field: absent, null or blank is none; otherwise text of at most 64 characters.
std::optional<std::string> optional_id(const JsonBody& body, std::string_view field) {
  // The wide first limit of 640 leaves room for blanks around the id; the real limit of 64 is
  // tested after trimming.
  auto value = body.optional_string(field, 10 * kMaxIdLength);
  if (!value) return std::nullopt;
  auto id = trimmed(*value);
  if (id.empty()) return std::nullopt;
  if (id.size() > kMaxIdLength) throw HttpError(400, "Invalid " + std::string(field));
  return id;
}

std::vector<RecipientEntry> read_recipients(const JsonBody& body, std::string_view field,
                                            std::vector<FormMessage>& messages) {
  std::vector<RecipientEntry> out;
  if (!body.has(field)) return out;
  const auto& list = body.require_array(field);
  if (list.size() > kMaxRecipients) throw HttpError(400, "Too many recipients in " + std::string(field));
  std::set<std::string> seen;
  // Unreadable entries are skipped but give a single message per field, however many there are.
  bool reported = false;
  for (const auto& entry : list) {
    if (!entry.is_string()) throw HttpError(400, "Invalid " + std::string(field));
    const auto parsed = parse_recipient(entry.get<std::string>());
    if (!parsed) {
      if (!reported) messages.push_back({std::string(field), "Each recipient must be a person of this project"});
      reported = true;
      continue;
    }
    // The key is the normalised address plus the membership, so the same person chosen under two
    // memberships stays as two recipients. `seen` lives for one call, so somebody in both "to" and
    // "cc" is kept in both.
    if (seen.insert(parsed->email + "|" + parsed->organisation_user_id).second) out.push_back(*parsed);
  }
  return out;
}

// Reads a text from an attachment object. Absent and null both give none, but an empty text is
// returned as it is, so callers that need a value test for empty themselves.
std::optional<std::string> optional_text_value(const json& object, const char* field, std::size_t max_length) {
  const auto found = object.find(field);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw HttpError(400, std::string("Invalid attachment ") + field);
  auto text = found->get<std::string>();
  if (text.size() > max_length) throw HttpError(400, std::string("Attachment ") + field + " is too long");
  return text;
}

std::vector<AttachmentInput> read_attachments(const JsonBody& body) {
  std::vector<AttachmentInput> out;
  if (!body.has("attachments")) return out;
  const auto& list = body.require_array("attachments");
  if (list.size() > kMaxAttachments) throw HttpError(400, "Too many attachments");
  for (const auto& entry : list) {
    if (!entry.is_object()) throw HttpError(400, "Invalid attachment");
    AttachmentInput attachment;
    // A missing type becomes "", which the next line refuses as unknown.
    attachment.attachment_type = optional_text_value(entry, "attachmentType", 64).value_or("");
    if (!is_attachment_type(attachment.attachment_type)) throw HttpError(400, "Unknown attachment type");
    attachment.name = single_line(optional_text_value(entry, "name", 1000).value_or(""));
    if (attachment.name.empty()) throw HttpError(400, "Attachment name is required");
    // Names of up to 1000 bytes are accepted and shortened here; only longer ones are refused.
    if (attachment.name.size() > 255) attachment.name.resize(255);
    if (const auto size = entry.find("size"); size != entry.end() && !size->is_null()) {
      // A fractional number such as 12.0 is refused too. An unsigned value too large for 64 signed
      // bits turns negative in the conversion and is caught by the same test.
      if (!size->is_number_integer() || size->get<std::int64_t>() < 0) throw HttpError(400, "Invalid attachment size");
      attachment.size = size->get<std::int64_t>();
    }
    attachment.content_type = optional_text_value(entry, "type", 255);
    // An upload needs a key and every other type a referenceId. The field that does not fit the
    // type is ignored, even when sent. Only its presence is checked here, not whether the file or
    // record exists.
    if (attachment.attachment_type == "local") {
      attachment.key = optional_text_value(entry, "key", 1024);
      if (!attachment.key || attachment.key->empty()) throw HttpError(400, "Attachment key is required");
    } else {
      attachment.reference_id = optional_text_value(entry, "referenceId", kMaxIdLength);
      if (!attachment.reference_id || attachment.reference_id->empty())
        throw HttpError(400, "Attachment referenceId is required");
    }
    out.push_back(std::move(attachment));
  }
  return out;
}

std::map<std::string, std::string> read_custom_fields(const JsonBody& body) {
  std::map<std::string, std::string> out;
  if (!body.has("customFields")) return out;
  const auto& fields = body.require_object("customFields");
  if (fields.size() > 100) throw HttpError(400, "Too many custom fields");
  for (const auto& [id, value] : fields.items()) {
    if (id.empty() || id.size() > kMaxIdLength) throw HttpError(400, "Invalid custom field");
    // Null leaves the field out of the map, while an empty text stays in it as an empty value.
    if (value.is_null()) continue;
    std::string text;
    if (value.is_string()) {
      text = value.get<std::string>();
    } else if (value.is_number() || value.is_boolean()) {
      // Numbers and booleans are kept as their JSON text: 12.5 becomes "12.5" and true becomes
      // "true".
      text = value.dump();
    } else {
      throw HttpError(400, "Invalid value of custom field " + id);
    }
    if (text.size() > 2000) throw HttpError(400, "Custom field value is too long");
    out[id] = trimmed(text);
  }
  return out;
}

}  // namespace

std::optional<RecipientEntry> parse_recipient(std::string_view entry) {
  const auto bar = entry.rfind('|');
  if (bar == std::string_view::npos) return std::nullopt;
  const auto email = normalise_email(entry.substr(0, bar));
  const auto member = trimmed(entry.substr(bar + 1));
  if (!is_valid_email(email) || member.empty() || member.size() > kMaxIdLength) return std::nullopt;
  return RecipientEntry{email, member, "", ""};
}

bool is_attachment_type(std::string_view type) {
  // The comparison is exact, so "Local" is not accepted for "local".
  return std::find(kAttachmentTypes.begin(), kAttachmentTypes.end(), type) != kAttachmentTypes.end();
}

bool is_response_date(std::string_view text) {
  if (text.size() < 10 || !parse_calendar_date(text.substr(0, 10)).value) return false;
  if (text.size() == 10) return true;
  // A time: THH:MM, then optionally :SS and a fraction, then optionally Z or ±HH:MM.
  if (text[10] != 'T' || !digits(text, 11, 2) || text[13] != ':' || !digits(text, 14, 2)) return false;
  if (std::stoi(std::string(text.substr(11, 2))) > 23 || std::stoi(std::string(text.substr(14, 2))) > 59) return false;
  // `at` is the next unread position; 16 is just past "THH:MM". For "2025-03-05T10:00:00.000Z" it
  // moves to 19 after the seconds, to 23 after the fraction, and finds the "Z" as the last
  // character.
  std::size_t at = 16;
  if (at < text.size() && text[at] == ':') {
    if (!digits(text, at + 1, 2) || std::stoi(std::string(text.substr(at + 1, 2))) > 59) return false;
    at += 3;
    if (at < text.size() && text[at] == '.') {
      const auto start = ++at;
      while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      // A point needs one to nine digits after it. As this sits inside the seconds branch,
      // "T10:00.5" is refused.
      if (at == start || at - start > 9) return false;
    }
  }
  if (at == text.size()) return true;
  if (text[at] == 'Z') return at + 1 == text.size();
  if (text[at] != '+' && text[at] != '-') return false;
  // The length is compared first, so the positions read after it lie within the text. Exactly six
  // characters must remain, as in "+10:00".
  return at + 6 == text.size() && digits(text, at + 1, 2) && text[at + 3] == ':' && digits(text, at + 4, 2) &&
         std::stoi(std::string(text.substr(at + 1, 2))) <= 14 && std::stoi(std::string(text.substr(at + 4, 2))) <= 59;
}

MailForm read_mail_form(const JsonBody& body, std::vector<FormMessage>& messages) {
  MailForm form;
  form.mail_type = optional_id(body, "mailType");
  form.to = read_recipients(body, "to", messages);
  form.cc = read_recipients(body, "cc", messages);
  form.response = optional_id(body, "response");
  form.status = optional_id(body, "status");
  form.parent_id = optional_id(body, "parentId");
  if (auto date = body.optional_string("responseDate", 100)) {
    *date = trimmed(*date);
    // A blank date counts as none and gives no message. A valid one is stored as the trimmed text,
    // without conversion to another zone or form.
    if (!date->empty()) {
      if (is_response_date(*date)) {
        form.response_date = *date;
      } else {
        messages.push_back({"responseDate", "Invalid date format. Must be YYYY-MM-DD or ISO8601"});
      }
    }
  }
  form.subject = trimmed(body.optional_string("subject", 10 * kMaxSubjectLength).value_or(""));
  // Characters, not bytes: a subject in another script is not cut short.
  const auto characters = std::count_if(form.subject.begin(), form.subject.end(),
                                        [](unsigned char c) { return (c & 0xC0) != 0x80; });
  // Bytes of the form 10xxxxxx continue a UTF-8 character and were not counted, so "Zürich" has
  // seven bytes but six characters. A subject that is too long stays uncut in the form; only the
  // message reports it.
  if (static_cast<std::size_t>(characters) > kMaxSubjectLength)
    messages.push_back({"subject", "Subject cannot exceed 200 characters"});
  form.body = body.optional_string("body", kMaxBodyBytes).value_or("");
  form.custom_fields = read_custom_fields(body);
  form.attachments = read_attachments(body);
  return form;
}

void check_required_for_sending(const MailForm& form, std::vector<FormMessage>& messages) {
  if (!form.mail_type) messages.push_back({"mailType", "Please select a mail type"});
  // If every "to" entry was unreadable, the list is empty but read_recipients has already reported
  // the field. Without this test the writer would get two messages for one mistake.
  const bool bad_to = std::any_of(messages.begin(), messages.end(), [](const auto& m) { return m.field == "to"; });
  if (form.to.empty() && !bad_to) messages.push_back({"to", "At least one recipient is required"});
  if (form.subject.empty()) messages.push_back({"subject", "Subject is required"});
}

}  // namespace mavoli::service::tools::mail
