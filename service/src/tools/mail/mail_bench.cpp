// The inbox benchmark's data: many sent mails in one project, between its people, with statuses and
// recipients spread over them. A development route only.

#include <array>
#include <nlohmann/json.hpp>

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "core/clock.hpp"
#include "core/random_values.hpp"
#include "tools/directory_scope.hpp"
#include "tools/mail/mail_records.hpp"
#include "tools/mail/mail_routes.hpp"

namespace mavoli::service::tools::mail {
namespace {

using nlohmann::json;

// Indexed by i % 8, so consecutive mails differ in topic.
constexpr std::array<std::string_view, 8> kTopics = {
    "Level 12 slab pour sequence", "Facade bracket spacing",  "Riser duct clash at grid C4",
    "Hoist access during crane lift", "Fire damper schedule",  "Basement waterproofing detail",
    "Switchboard delivery window",  "Stair core formwork strip"};
// Indexed by (i / 3) % 6, so an opening holds for three mails. Against the eight topics the pairs
// repeat only after 72 mails.
constexpr std::array<std::string_view, 6> kOpenings = {
    "Please confirm the revised", "We note the attached",  "Further to site discussions about the",
    "Request clarification of the", "Advise whether the",   "For your review: the"};

// One person of the project with the organisation membership they are shown under; the fields
// follow the column order of the query in bench_seed.
struct Member {
  std::string user_id;
  std::string member_id;
  std::string organisation_id;
  std::string email;
};

// POST /api/dev/mail/bench-seed `{organisationId, projectId, count?}`: `created`.
void bench_seed(Request& request) {
  const auto& project = request.project();
  const auto body = request.json();
  // Without a count, 20000 mails are made; the range check below also keeps zero and negative
  // counts from reaching the loop.
  const auto count = body.optional_integer("count").value_or(20000);
  if (count < 1 || count > 100000) throw HttpError(400, "count must be between 1 and 100000");
  auto& db = request.db();
  // The order by email fixes each person's index, which decides below who sends and who receives.
  const auto members = db.rows(
      "SELECT u.id, om.id, om.organisation_id, u.email FROM project_members pm JOIN users u ON u.id = pm.user_id "
      "JOIN organisation_members om ON om.id = " + std::string(kShownOrganisationMember) +
      " WHERE pm.project_id = ?1 ORDER BY u.email",
      [](const Statement& row) { return Member{row.text(0), row.text(1), row.text(2), row.text(3)}; }, project.id);
  // With a single person, every recipient index would land on the sender and the mails would have
  // no recipients.
  if (members.size() < 2) throw HttpError(409, "The project needs at least two people");
  // Takes the types of the whole organisation as well as those of this project; the list may be
  // empty, and the mails then have no type.
  const auto types = db.rows("SELECT e.id FROM tool_template_entries e WHERE e.list = 'mail_types' AND "
                             "e.organisation_id = ?1 AND (e.project_id IS NULL OR e.project_id = ?2) ORDER BY e.id",
                             [](const Statement& row) { return row.text(0); }, project.organisation_id, project.id);
  const auto statuses = db.rows("SELECT e.id FROM tool_template_entries e WHERE e.list = 'mail_statuses' AND "
                                "e.organisation_id = ?1 AND (e.project_id IS NULL OR e.project_id = ?2) ORDER BY e.id",
                                [](const Statement& row) { return row.text(0); }, project.organisation_id, project.id);
  // One transaction spans all rows, so even 100000 mails cost a single commit instead of one each.
  Transaction transaction(db);
  // ?1 fills both id and thread_id, so each mail starts a thread of its own, and ?12 gives it the
  // same creation and sending time.
  auto item = db.prepare(
      "INSERT INTO mail_items (id, organisation_id, project_id, number, is_draft, mail_type_id, status_id, subject, "
      "body, body_text, thread_id, sender_id, sender_organisation_id, created_at, sent_at) VALUES (?1, ?2, ?3, ?4, 0, "
      "?5, ?6, ?7, ?8, ?9, ?1, ?10, ?11, ?12, ?12)");
  auto recipient = db.prepare(
      "INSERT INTO mail_recipients (mail_item_id, kind, position, user_id, organisation_user_id, organisation_id, "
      "email) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  // Random part of the mail numbers, which tells the mails of one run from those of another
  // although both count from 1.
  const auto run = random_hex(3);
  for (std::int64_t i = 0; i < count; ++i) {
    const auto id = random_uuid();
    const auto& sender = members[static_cast<std::size_t>(i) % members.size()];
    const auto topic = std::string(kTopics[static_cast<std::size_t>(i) % kTopics.size()]);
    const auto subject = topic + " #" + std::to_string(i + 1);
    const auto text = std::string(kOpenings[static_cast<std::size_t>(i / 3) % kOpenings.size()]) + " " + topic +
                      " on level " + std::to_string(i % 40 + 1) + " before the next inspection.";
    std::optional<std::string> type, status;
    if (!types.empty()) type = types[static_cast<std::size_t>(i) % types.size()];
    // Every fourth mail has no status. With two statuses, mails 1 to 3 get the first, mail 4 none,
    // and mails 5 to 7 the second.
    if (!statuses.empty() && i % 4 != 0) status = statuses[static_cast<std::size_t>(i / 4) % statuses.size()];
    // Mails lie 600 seconds apart, so their times rise with i and no two in a run share one.
    const auto seconds = 1'700'000'000 + i * 600;
    const auto when = iso_utc(seconds);
    // The statement is prepared once and reused, so it must be reset before it takes the next
    // mail's values.
    item.reset();
    item.bind_all(id, project.organisation_id, project.id, "BENCH" + run + "-" + std::to_string(i + 1), type, status,
                  subject, "<p>" + text + "</p>", text, sender.user_id, sender.organisation_id, when)
        .run();
    // Tries the people at i + 1, i + 3 and i + 5, wrapping round: two "to" and one "cc". With
    // three people and i = 0 these are indexes 1, 0 and 2; index 0 is the sender and is skipped,
    // which leaves positions 0 and 2. With two people all three fall on the other person, who gets
    // three rows.
    for (int r = 0; r < 3; ++r) {
      const auto& person = members[static_cast<std::size_t>(i + 1 + r * 2) % members.size()];
      if (person.user_id == sender.user_id) continue;
      recipient.reset();
      recipient
          .bind_all(id, r == 2 ? "cc" : "to", r, person.user_id, person.member_id, person.organisation_id,
                    person.email)
          .run();
    }
  }
  // Reached only when every insert has succeeded; an exception in the loop leaves before the
  // commit.
  transaction.commit();
  reply_success(request.response(), {{"created", count}}, 201);
}

}  // namespace

// The organisation and project come from the JSON body, since the path names neither. The route is
// marked as a development route and demands the same permission as composing a mail.
void declare_bench_routes(RouteTable& routes) {
  routes.add({.method = "POST", .path = "/api/dev/mail/bench-seed", .scope = Scope::Project,
              .permission = "can_send_mail", .writes = true, .development = true,
              .organisation_id = IdSource::body("organisationId"), .project_id = IdSource::body("projectId"),
              .handler = bench_seed});
}

}  // namespace mavoli::service::tools::mail
