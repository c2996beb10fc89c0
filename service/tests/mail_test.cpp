// Project mail: the form's rules, sending with numbering and one outbox message per recipient, drafts kept to
// their writer, replies and their trail, status and response with history, files that stay while a mail
// carries them, ZIPs, and personal signatures.

#include <gtest/gtest.h>

#include "demo_service_fixture.hpp"
#include "tools/mail/mail_form.hpp"
#include "tools/mail/mail_records.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;
namespace mail = tools::mail;

TEST(MailForm, RecipientEntriesAndResponseDates) {
  const struct {
    const char* entry;
    bool valid;
  } recipients[] = {{"jake@example.com|om-1", true},   {"Jake@Example.com | om-1", true},
                    {"jake@example.com", false},       {"|om-1", false},
                    {"jake@example.com|", false},      {"not an address|om-1", false},
                    {"a|b@example.com|om-2", false}};
  for (const auto& c : recipients) EXPECT_EQ(mail::parse_recipient(c.entry).has_value(), c.valid) << c.entry;
  EXPECT_EQ(mail::parse_recipient("Jake@Example.com|om-1")->email, "jake@example.com");

  // The shape alone is not enough: 2025-02-30 and 25:00 look right but do not exist. A time needs
  // at least hours and minutes after a "T", and nothing may follow the zone.
  const struct {
    const char* text;
    bool valid;
  } dates[] = {{"2025-03-05", true},           {"2025-03-05T10:00", true},         {"2025-03-05T10:00:30", true},
               {"2025-03-05T10:00:00.000Z", true}, {"2025-03-05T10:00:00+10:00", true}, {"05/03/2025", false},
               {"2025-02-30", false},          {"2025-03-05T25:00", false},        {"2025-03-05 10:00", false},
               {"2025-03-05T10:00Zjunk", false}, {"2025-03-05T10", false}};
  for (const auto& c : dates) EXPECT_EQ(mail::is_response_date(c.text), c.valid) << c.text;
}

TEST(MailForm, MessagesOfTheForm) {
  // Runs the form through the same two steps as a request and returns one message per field.
  // emplace keeps the first message for a field, so a fault found while reading is not replaced by
  // a later one from the sending check.
  const auto messages_of = [](const json& body, bool sending) {
    std::vector<mail::FormMessage> messages;
    const auto form = mail::read_mail_form(JsonBody(body), messages);
    // The required fields are checked only for sending; format and length faults come from reading
    // and so apply to drafts too.
    if (sending) mail::check_required_for_sending(form, messages);
    std::map<std::string, std::string> out;
    for (const auto& m : messages) out.emplace(m.field, m.message);
    return out;
  };
  const auto empty = messages_of(json::object(), true);
  EXPECT_EQ(empty.at("mailType"), "Please select a mail type");
  EXPECT_EQ(empty.at("to"), "At least one recipient is required");
  EXPECT_EQ(empty.at("subject"), "Subject is required");
  EXPECT_TRUE(messages_of(json::object(), false).empty()) << "a draft needs none of them";
  // A subject of blanks counts as empty.
  EXPECT_EQ(messages_of({{"subject", "   "}}, true).at("subject"), "Subject is required");
  // The limit is inclusive: 200 characters pass and 201 do not. The longer one is read as a draft,
  // so the limit holds there too.
  EXPECT_FALSE(messages_of({{"subject", std::string(200, 'x')}}, true).contains("subject"));
  EXPECT_EQ(messages_of({{"subject", std::string(201, 'x')}}, false).at("subject"),
            "Subject cannot exceed 200 characters");
  // 200 characters of a two-byte script are still 200 characters.
  std::string greek;
  // Each alpha takes two bytes, so this subject is 400 bytes long. A check on the string's size
  // would refuse it; the limit must count characters.
  for (int i = 0; i < 200; ++i) greek += "\xce\xb1";
  EXPECT_FALSE(messages_of({{"subject", greek}}, false).contains("subject"));
  EXPECT_EQ(messages_of({{"responseDate", "05/03/2025"}}, false).at("responseDate"),
            "Invalid date format. Must be YYYY-MM-DD or ISO8601");
  EXPECT_EQ(messages_of({{"to", {"nobody"}}}, true).at("to"), "Each recipient must be a person of this project");

  std::vector<mail::FormMessage> messages;
  const auto form = mail::read_mail_form(
      JsonBody(json{{"to", {"a@example.com|1", "A@example.com|1", "b@example.com|2"}}}), messages);
  ASSERT_EQ(form.to.size(), 2u) << "a repeated entry is kept once, in order";
  EXPECT_EQ(form.to[1].email, "b@example.com");
  // An unknown attachment type is thrown as an HttpError and not collected as a message: the form
  // itself could not have produced it, so there is no field for the user to correct. The same
  // holds for a plain string where "to" must be a list.
  EXPECT_THROW(mail::read_mail_form(JsonBody(json{{"attachments", {{{"attachmentType", "exe"}, {"name", "x"}}}}}),
                                    messages),
               HttpError);
  EXPECT_THROW(mail::read_mail_form(JsonBody(json{{"to", "a@example.com|1"}}), messages), HttpError);
}

TEST(MailForm, BodyTextDropsTagsAndDecodesEntities) {
  // The end of a paragraph or a line break leaves a space, while inline tags vanish without one.
  // Entities are decoded only after the tags are gone; in the other order "&lt;kit&gt;" would turn
  // into a tag and be lost. A non-breaking space becomes an ordinary one.
  EXPECT_EQ(mail::body_text("<p>Pour&nbsp;at <b>7am</b></p><p>Bring R&amp;D &lt;kit&gt;</p>"),
            "Pour at 7am Bring R&D <kit>");
  EXPECT_EQ(mail::body_text("plain"), "plain");
  EXPECT_EQ(mail::body_text("un<b>bold</b>ed<br>next"), "unbolded next") << "inline markup keeps a word whole";
  // A tag that is never closed swallows the rest of the text, and the space left before it is
  // trimmed.
  EXPECT_EQ(mail::body_text("<p>broken <tag"), "broken");
}

// Adds to the demo service fixture what the mail tests share: paths for the tower project, a valid
// form to start from, and lookups of the ids the form needs. The helpers ask the running service
// or its database for those ids, so the tests follow the seed and do not fix ids of their own.
class MailTest : public testing::DemoServiceTest {
 protected:
  // Members are initialised in the order they are declared, so this must stay ahead of page_base,
  // which is built from it.
  const std::string project_path = std::string("/") + kHarbourside + "/" + kTower;
  const std::string page_base = "/api/project" + project_path + "/mail";
  const std::string send_path = std::string("/api/projects/") + kTower + "/mail";

  json compose(const std::string& who, const std::string& query = "") {
    const auto answer = send("GET", page_base + "/create" + query, who);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one. A failed request is reported and the test carries on with the
    // error body.
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body;
  }

  // "{email}|{organisationUserId}" of a person as compose offers them.
  std::string entry_of(const std::string& email) {
    // The people are looked up as Daniel whoever will send the mail, so the result does not depend
    // on the writer under test.
    const auto data = compose(kDaniel);
    for (const auto& organisation : data["usersByOrg"])
      for (const auto& user : organisation["users"])
        if (user["email"] == email) return email + "|" + user["organisationUserId"].get<std::string>();
    ADD_FAILURE() << email << " is not offered";
    return "";
  }

  std::string entry_id(const std::string& list, const std::string& name) {
    // The join with the activations limits the match to entries switched on for the tower. The
    // list name is pasted into the text and so must be a literal from these tests; the entry name
    // is bound as ?1.
    return single_text("SELECT e.id FROM tool_template_entries e JOIN project_template_activations a ON "
                       "a.entry_id = e.id AND a.project_id = '" + std::string(kTower) + "' WHERE e.list = '" + list +
                       "' AND e.name = ?1",
                       name);
  }

  std::string tower_document() {
    // The ordering makes repeated calls return the same document.
    return single_text("SELECT document_id FROM document_register WHERE project_id = ?1 ORDER BY document_id LIMIT 1",
                       kTower);
  }

  // A form that can be sent as it stands, with Jake as recipient and Priya in copy. Tests change
  // or erase single fields, so whatever is then refused comes from that change.
  json form(const std::string& subject) {
    return {{"mailType", entry_id("mail_types", "RFI")},
            {"to", {entry_of(kJake)}},
            {"cc", {entry_of(kPriya)}},
            {"subject", subject},
            {"body", "<p>Please confirm the <b>slab</b> set-out.</p>"}};
  }

  int outbox_count(const std::string& to) {
    // Compares addresses without regard to case. The column name is quoted because TO is an SQL
    // keyword.
    return std::stoi(single_text("SELECT count(*) FROM outbox WHERE lower(\"to\") = lower(?1)", to));
  }

  Answer submit(const std::string& who, const json& body, const std::string& action, const std::string& edit = "") {
    // The action is "send" or "draft". A given edit id names an existing draft to continue;
    // without one a new mail is made.
    return send("POST", send_path + "?action=" + action + (edit.empty() ? "" : "&edit=" + edit), who, body);
  }

  json find_item(const json& items, const std::string& id) {
    for (const auto& item : items)
      if (item["id"] == id) return item;
    // Converts to a JSON null, so callers can tell a missing mail with is_null() from a found one
    // with is_object().
    return nullptr;
  }
};

TEST_F(MailTest, SendingNumbersTheMailAndWritesToEachRecipient) {
  // Counted beforehand so that messages already in the outbox do not matter; only the increase by
  // one is checked.
  const auto jake_before = outbox_count(kJake);
  const auto priya_before = outbox_count(kPriya);
  auto body = form("Slab set-out at grid C4");
  const auto document = tower_document();
  ASSERT_FALSE(document.empty());
  // A reference to a document in the register, not an uploaded file. The document_mail_items check
  // further down relies on it, and only this one of the three mails carries it.
  body["attachments"] = {{{"attachmentType", "document-reference"}, {"name", "Document: plan.pdf"},
                          {"referenceId", document}}};
  const auto sent = submit(kDaniel, body, "send");
  ASSERT_EQ(sent.status, 200) << sent.body.dump();
  EXPECT_EQ(sent.body["message"], "Mail sent successfully");
  const auto id = sent.body["mailId"].get<std::string>();
  EXPECT_EQ(sent.body["redirectTo"], project_path + "/mail/" + id);
  // Harbourside's prefix and the type's, then the next of that sequence in the project.
  const auto number = sent.body["mailNumber"].get<std::string>();
  ASSERT_EQ(number.substr(0, 8), "HBC-RFI-");
  // "HBC-RFI-" is eight characters long, so the counter starts at position 8. From "HBC-RFI-0007"
  // this reads 7 and expects 8.
  const auto next = std::stoi(number.substr(8)) + 1;
  EXPECT_EQ(outbox_count(kJake), jake_before + 1);
  EXPECT_EQ(outbox_count(kPriya), priya_before + 1);
  EXPECT_EQ(outbox_count(kDaniel), 0) << "the sender is not written to";

  // The next one of the type continues the sequence; another organisation numbers its own.
  char expected[16];
  // Pads the counter to four digits, so 8 gives "HBC-RFI-0008". That is 12 characters and the
  // terminator, which fits the buffer of 16.
  std::snprintf(expected, sizeof expected, "HBC-RFI-%04d", next);
  EXPECT_EQ(submit(kDaniel, form("Second RFI"), "send").body["mailNumber"], expected);
  auto from_jake = form("From the electricians");
  // The roles are turned round, with Jake writing to Daniel and nobody in copy. The prefix must
  // follow the sender's organisation and not the project.
  from_jake["to"] = {entry_of(kDaniel)};
  from_jake["cc"] = json::array();
  EXPECT_EQ(submit(kJake, from_jake, "send").body["mailNumber"].get<std::string>().substr(0, 8), "SCE-RFI-");

  // The document sent is marked in the register.
  EXPECT_EQ(single_text("SELECT count(*) FROM document_mail_items WHERE document_id = ?1", document), "1");

  const auto jake_inbox = send("GET", page_base + "/inbox", kJake);
  ASSERT_EQ(jake_inbox.status, 200);
  const auto item = find_item(jake_inbox.body["inboxData"]["items"], id);
  ASSERT_TRUE(item.is_object());
  // The direction depends on who is looking: the same mail is inbound for Jake and, further down,
  // outbound in Daniel's inbox.
  EXPECT_EQ(item["type"], "inbound");
  EXPECT_EQ(item["fromEmail"], kDaniel);
  EXPECT_EQ(item["bodyText"], "Please confirm the slab set-out.");
  // Recipients are listed with "to" ahead of "cc", so Jake is first and Priya second.
  ASSERT_EQ(item["recipients"].size(), 2u);
  EXPECT_EQ(item["recipients"][0]["type"], "to");
  EXPECT_EQ(item["recipients"][1]["email"], kPriya);
  EXPECT_EQ(item["attachments"][0]["attachmentType"], "document-reference");
  EXPECT_FALSE(jake_inbox.body["inboxData"]["mailStatuses"].empty());
  EXPECT_EQ(find_item(send("GET", page_base + "/inbox", kDaniel).body["inboxData"]["items"], id)["type"],
            "outbound");

  // Priya was only in copy and may still open the mail, but not edit it.
  const auto page = send("GET", page_base + "/" + id, kPriya);
  ASSERT_EQ(page.status, 200) << page.body.dump();
  EXPECT_EQ(page.body["mailItem"]["mailNumber"], number);
  EXPECT_EQ(page.body["mailType"]["name"], "RFI");
  EXPECT_EQ(page.body["fromUser"]["organisation"], "Harbourside Constructions Pty Ltd");
  EXPECT_EQ(page.body["project"]["name"], "Macquarie Park Commercial Tower");
  EXPECT_FALSE(page.body["canEdit"]);
  // Deleting is tried by the sender himself, so the refusal is about the mail having been sent and
  // not about who asks.
  EXPECT_EQ(send("DELETE", "/api/mail" + project_path + "/" + id, kDaniel).body["message"],
            "Only draft mail items can be deleted");
}

TEST_F(MailTest, TheServiceRefusesWhatTheFormMustNotCarry) {
  // Each case spoils one thing in a valid form and names the field that must carry the message and
  // its exact text.
  const struct {
    const char* name;
    std::function<void(json&)> change;
    const char* field;
    const char* message;
  } cases[] = {
      {"no type", [](json& f) { f.erase("mailType"); }, "mailType", "Please select a mail type"},
      {"another list's entry", [this](json& f) { f["mailType"] = entry_id("mail_statuses", "Open"); }, "mailType",
       "Please select a mail type"},
      {"no one", [](json& f) { f["to"] = json::array(); }, "to", "At least one recipient is required"},
      {"membership of someone else",
       [this](json& f) {
         // Takes "|" and Jake's id from his entry and puts Priya's address in front. Both halves
         // exist in the project, so only a check that they belong together can refuse the pair.
         const auto jake = entry_of(kJake);
         f["to"] = {std::string(kPriya) + jake.substr(jake.find('|'))};
       },
       "to", "Each recipient must be a person of this project"},
      {"someone outside the project", [](json& f) { f["cc"] = {"stranger@example.com|x"}; }, "cc",
       "Each recipient must be a person of this project"},
      {"long subject", [](json& f) { f["subject"] = std::string(201, 's'); }, "subject",
       "Subject cannot exceed 200 characters"},
      {"date format", [](json& f) { f["responseDate"] = "05/03/2025"; }, "responseDate",
       "Invalid date format. Must be YYYY-MM-DD or ISO8601"},
      {"another project's file",
       [](json& f) {
         // No file is stored under this key. The message names the attachment by its display name,
         // which the writer can recognise, and not by its key.
         f["attachments"] = {{{"attachmentType", "local"}, {"name", "x.pdf"}, {"key", "mail-attachments/none.pdf"}}};
       },
       "attachments", "Attachment not found: x.pdf"},
  };
  // Session rows are left out because the requests in between may have to sign in, which would
  // change the dump without any mail being stored.
  const auto before = dump_without_sessions();
  for (const auto& c : cases) {
    // A new form for every case, so that one change does not leak into the next.
    auto body = form("Refused");
    c.change(body);
    const auto answer = submit(kDaniel, body, "send");
    EXPECT_EQ(answer.status, 400) << c.name << answer.body.dump();
    EXPECT_EQ(answer.body["errors"][c.field], c.message) << c.name << answer.body.dump();
  }
  EXPECT_EQ(dump_without_sessions(), before) << "nothing stored, nothing sent";

  // The counterpart to the refusals: the same form with a well-formed date and an entry of the
  // right list goes through.
  auto accepted = form("Dated");
  accepted["responseDate"] = "2025-03-05T10:00";
  accepted["response"] = entry_id("mail_responses", "Approved");
  EXPECT_EQ(submit(kDaniel, accepted, "send").status, 200);
  // The form names people and a mail type of the tower, yet the answer is 403: the state of the
  // project decides before the content of the form does.
  EXPECT_EQ(send("POST", std::string("/api/projects/") + kNewtown + "/mail?action=draft", kDaniel, form("x")).status,
            403)
      << "an archived project takes no mail";
}

TEST_F(MailTest, DraftsBelongToTheirWriterUntilSent) {
  auto body = form("Draft about the hoist");
  // With nobody to send it to, the form could not be sent, but it can be kept as a draft.
  body.erase("to");
  const auto saved = submit(kDaniel, body, "draft");
  ASSERT_EQ(saved.status, 200) << saved.body.dump();
  EXPECT_EQ(saved.body["message"], "Draft saved successfully");
  // Saving a draft leads nowhere, whereas sending answers with the path of the mail.
  EXPECT_TRUE(saved.body["redirectTo"].is_null());
  const auto id = saved.body["mailId"].get<std::string>();

  // The draft must show in its writer's draft list and nowhere else: not in a colleague's drafts,
  // and not in the writer's own inbox.
  EXPECT_TRUE(find_item(send("GET", page_base + "/drafts", kDaniel).body["inboxData"]["items"], id).is_object());
  EXPECT_TRUE(find_item(send("GET", page_base + "/drafts", kLiam).body["inboxData"]["items"], id).is_null());
  EXPECT_TRUE(find_item(send("GET", page_base + "/inbox", kDaniel).body["inboxData"]["items"], id).is_null());
  // The answer is 404 and not 403, the same as for an id that does not exist, so it does not
  // reveal that there is a draft. Reading, editing, saving over and deleting must all agree on
  // this.
  EXPECT_EQ(send("GET", page_base + "/" + id, kSarah).status, 404) << "not even an administrator reads it";
  EXPECT_EQ(send("GET", page_base + "/create?edit=" + id, kSarah).status, 404);
  EXPECT_EQ(submit(kSarah, form("taken over"), "draft", id).status, 404);
  EXPECT_EQ(send("DELETE", "/api/mail" + project_path + "/drafts/" + id, kSarah).status, 404);

  const auto editing = compose(kDaniel, "?edit=" + id)["form"];
  EXPECT_EQ(editing["mailId"], id);
  EXPECT_EQ(editing["subject"], "Draft about the hoist");
  // Recipients come back in the "email|id" form in which they were submitted, so a reopened draft
  // can be submitted again without conversion.
  EXPECT_EQ(editing["cc"], json::array({entry_of(kPriya)}));

  body["to"] = {entry_of(kJake)};
  // Passing the id with "send" turns the stored draft into the sent mail. A new mail in its place
  // would leave the draft behind in the list.
  const auto sent = submit(kDaniel, body, "send", id);
  ASSERT_EQ(sent.status, 200) << sent.body.dump();
  EXPECT_EQ(sent.body["mailId"], id) << "the draft itself is sent";
  // Daniel may see this mail, so the answer is a conflict and not the 404 that others get for his
  // drafts.
  EXPECT_EQ(submit(kDaniel, body, "draft", id).status, 409) << "sent mail is not a draft any more";
  EXPECT_TRUE(find_item(send("GET", page_base + "/drafts", kDaniel).body["inboxData"]["items"], id).is_null());

  const auto other = submit(kDaniel, form("Throwaway"), "draft").body["mailId"].get<std::string>();
  const auto deleted = send("DELETE", "/api/mail" + project_path + "/drafts/" + other, kDaniel);
  EXPECT_EQ(deleted.status, 200);
  EXPECT_EQ(deleted.body["message"], "Draft deleted successfully");
  // Looks at the table itself, since a draft merely hidden from the lists would also be missing
  // from the page.
  EXPECT_EQ(single_text("SELECT count(*) FROM mail_items WHERE id = ?1", other), "0");
}

TEST_F(MailTest, RepliesCarryTheTrailAndFormAThread) {
  const auto first = submit(kDaniel, form("Cable tray route"), "send").body["mailId"].get<std::string>();

  const auto reply = compose(kJake, "?reply=" + first);
  // A plain reply goes to the sender alone, and Priya, who was in copy, is dropped.
  EXPECT_EQ(reply["form"]["to"], json::array({entry_of(kDaniel)}));
  EXPECT_TRUE(reply["form"]["cc"].empty());
  EXPECT_EQ(reply["form"]["subject"], "Re: Cable tray route");
  EXPECT_EQ(reply["form"]["parentId"], first);
  EXPECT_EQ(reply["signatureKind"], "reply");
  ASSERT_EQ(reply["mailTrail"].size(), 1u);
  EXPECT_EQ(reply["mailTrail"][0]["from"]["email"], kDaniel);

  // Replying to all puts the sender in "to" and keeps the others where they were. Jake was the
  // only one in "to" and is the one replying, so just Daniel remains there.
  const auto all = compose(kJake, "?replyAll=" + first)["form"];
  EXPECT_EQ(all["to"], json::array({entry_of(kDaniel)})) << "the one replying is left out";
  EXPECT_EQ(all["cc"], json::array({entry_of(kPriya)}));

  // The form is sent back as compose filled it in, with only the body added. Its parentId is what
  // ties the new mail to the first one.
  auto answer = reply["form"];
  answer["body"] = "<p>Route confirmed.</p>";
  const auto second = submit(kJake, answer, "send");
  ASSERT_EQ(second.status, 200) << second.body.dump();
  const auto second_id = second.body["mailId"].get<std::string>();

  // Priya was not a recipient of Jake's reply, whose copy list is empty, yet she can forward it.
  // The prefix goes in front of the existing "Re:" and does not replace it, and the recipients are
  // left for her to choose.
  const auto forward = compose(kPriya, "?forward=" + second_id);
  EXPECT_EQ(forward["form"]["subject"], "Fw: Re: Cable tray route");
  EXPECT_TRUE(forward["form"]["to"].empty());
  ASSERT_EQ(forward["mailTrail"].size(), 2u) << "the reply and the mail it answers";
  // The trail runs from the newest mail back to the oldest, so the original is second.
  EXPECT_EQ(forward["mailTrail"][1]["id"], first);

  const auto page = send("GET", page_base + "/" + second_id, kDaniel).body;
  ASSERT_EQ(page["mailThread"].size(), 2u);
  // The thread on the page runs the other way from the trail, oldest first, so the original is at
  // 0 and the reply at 1.
  EXPECT_EQ(page["mailThread"][0]["id"], first);
  EXPECT_EQ(page["mailThread"][1]["repliesTo"]["email"], kDaniel);
  EXPECT_EQ(page["parentMailItems"][0]["id"], first);

  EXPECT_EQ(send("GET", page_base + "/create?reply=unknown", kJake).status, 404);
}

TEST_F(MailTest, StatusAndResponseChangesKeepTheirHistory) {
  const auto id = submit(kDaniel, form("Fire damper schedule"), "send").body["mailId"].get<std::string>();
  // Changes go to "/api/{organisation}/{project}/mail/{id}", a different route from the
  // "/api/project/..." pages the other helpers use.
  const auto path = "/api" + project_path + "/mail/" + id;
  const auto open = entry_id("mail_statuses", "Open");
  const auto closed = entry_id("mail_statuses", "Closed");

  EXPECT_EQ(send("PATCH", path, kDaniel, {{"status", open}}).body["message"], "Status updated successfully");
  EXPECT_EQ(send("PATCH", path, kJake, {{"status", closed}}).status, 200);
  // An explicit null removes the status and counts as a change of its own in the history.
  EXPECT_EQ(send("PATCH", path, kJake, {{"status", nullptr}}).body["message"], "Status removed successfully");
  // An entry of another list is refused and must leave no trace; the history below has three
  // changes, not four.
  EXPECT_EQ(send("PATCH", path, kJake, {{"status", entry_id("mail_types", "RFI")}}).status, 400);

  const auto history = send("GET", path + "/status-history", kPriya);
  ASSERT_EQ(history.status, 200);
  const auto& changes = history.body["statusChanges"];
  ASSERT_EQ(changes.size(), 3u);
  // Newest first: the removal, then Closed by Jake, then Open by Daniel.
  EXPECT_TRUE(changes[0]["status"].is_null());
  EXPECT_EQ(changes[1]["status"]["name"], "Closed");
  EXPECT_EQ(changes[1]["email"], kJake);
  EXPECT_EQ(changes[2]["firstName"], "Daniel");

  const auto approved = entry_id("mail_responses", "Approved");
  // Asked as Liam, who neither wrote nor received this mail, so the count covers more than a
  // person's own mail. Other mails may be overdue already, so only the difference is compared.
  const auto overdue = [this] { return send("GET", page_base + "/overdue-count", kLiam).body["count"].get<int>(); };
  const auto overdue_before = overdue();
  EXPECT_EQ(send("PATCH", path, kDaniel, {{"response", approved}, {"responseDate", "2020-01-30T09:00"}}).status, 200);
  EXPECT_EQ(overdue(), overdue_before + 1) << "a requested response past its date is overdue";
  // Moving the date into the future must take the mail out of the overdue count again, which is
  // checked after the page is read.
  const auto response = send("PATCH", path, kDaniel, {{"response", approved}, {"responseDate", "2099-01-30"}});
  EXPECT_EQ(response.body["message"], "Response updated successfully");
  // The refused date must not overwrite the stored one: the page read next still shows 2099-01-30.
  EXPECT_EQ(send("PATCH", path, kDaniel, {{"response", approved}, {"responseDate", "30/01/2026"}}).status, 400);
  const auto page = send("GET", page_base + "/" + id, kJake).body;
  EXPECT_EQ(page["response"]["name"], "Approved");
  EXPECT_EQ(page["mailItem"]["responseDate"], "2099-01-30");
  EXPECT_EQ(overdue(), overdue_before) << "not overdue once the date moves on";
  // The status was removed earlier, and changing the response must not bring it back.
  EXPECT_TRUE(page["status"].is_null());
}

TEST_F(MailTest, UploadsStayWhileAMailCarriesThem) {
  // ASSERT works here because the lambda returns nothing, but it leaves only the lambda; after a
  // failed upload the test itself goes on.
  const auto upload = [this](const std::string& key) {
    const httplib::MultipartFormDataItems parts{{"file", "%PDF-1.4 test", "spec.pdf", "application/pdf"}};
    const auto result = running_->client()->Post("/api/files/storage?key=" + key + "&contentType=application%2Fpdf" +
                                                     "&organisationId=" + kHarbourside + "&projectId=" + kTower,
                                                 httplib::Headers{{"Cookie", cookie_of(kDaniel)}}, parts);
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
  };
  // Both files are uploaded the same way, but only the first is put into a mail.
  upload("mail-attachments/kept.pdf");
  upload("mail-attachments/dropped.pdf");
  auto body = form("With a file");
  // The size of 1 is wrong on purpose; the size read back later must come from the stored file.
  body["attachments"] = {{{"attachmentType", "local"}, {"name", "spec.pdf"}, {"key", "mail-attachments/kept.pdf"},
                          {"size", 1}}};
  const auto draft = submit(kDaniel, body, "draft");
  ASSERT_EQ(draft.status, 200) << draft.body.dump();

  // Asks to discard both files. A draft already counts as carrying its attachment, so the first is
  // kept and only the unused one is deleted.
  const auto discarded = send("POST", send_path + "/discard-uploads", kDaniel,
                              {{"keys", json::array({"mail-attachments/kept.pdf", "mail-attachments/dropped.pdf"})}});
  ASSERT_EQ(discarded.status, 200) << discarded.body.dump();
  EXPECT_EQ(discarded.body["deleted"], json::array({"mail-attachments/dropped.pdf"}));
  EXPECT_EQ(discarded.body["kept"], json::array({"mail-attachments/kept.pdf"}));
  // The answer is checked against the table, so the report and what is really stored must agree.
  EXPECT_EQ(single_text("SELECT count(*) FROM stored_objects WHERE key = 'mail-attachments/kept.pdf'"), "1");
  EXPECT_EQ(single_text("SELECT count(*) FROM stored_objects WHERE key = 'mail-attachments/dropped.pdf'"), "0");

  const auto attachment = compose(kDaniel, "?edit=" + draft.body["mailId"].get<std::string>())["form"]["attachments"];
  ASSERT_EQ(attachment.size(), 1u);
  // "%PDF-1.4 test" is 8 + 1 + 4 = 13 bytes.
  EXPECT_EQ(attachment[0]["size"], 13) << "the size is the stored file's";

  const auto sent = submit(kDaniel, body, "send", draft.body["mailId"].get<std::string>());
  ASSERT_EQ(sent.status, 200);
  // Fetched as Jake, a recipient, and not as Daniel, who uploaded the file.
  const auto zip = running_->client()->Get("/api/files/mail-attachments/download-all/" + sent.body["mailId"].get<std::string>(),
                                           httplib::Headers{{"Cookie", cookie_of(kJake)}});
  ASSERT_TRUE(zip);
  EXPECT_EQ(zip->status, 200);
  EXPECT_EQ(zip->get_header_value("Content-Type"), "application/zip");
  // ZIP archives begin with the letters "PK".
  EXPECT_EQ(zip->body.substr(0, 2), "PK");
  // The archive is named after the subject of the mail.
  EXPECT_NE(zip->get_header_value("Content-Disposition").find("With a file - Attachments.zip"), std::string::npos);
  // The mail carries an uploaded file but no document from the register, so this second archive
  // would be empty and the answer is 404.
  EXPECT_EQ(send("GET", "/api/files/mail-attachments/download-documents/" + sent.body["mailId"].get<std::string>(),
                 kJake).status,
            404)
      << "no documents to pack";
}

TEST_F(MailTest, SignaturesAndTemplatesArePersonal) {
  const std::string base = "/api/settings/tools/mail";
  // A name of only blanks counts as missing.
  EXPECT_EQ(send("POST", base + "/signatures", kPriya, {{"name", " "}, {"content", "x"}}).body["error"],
            "Name is required");
  EXPECT_EQ(send("POST", base + "/signatures", kPriya, {{"name", "Site"}, {"content", ""}}).body["error"],
            "Content is required");
  const auto first = send("POST", base + "/signatures", kPriya,
                          {{"name", "Formal"}, {"content", "<p>Priya Sharma</p>"}, {"defaultFor", "new"}});
  ASSERT_EQ(first.status, 201) << first.body.dump();
  const auto second = send("POST", base + "/signatures", kPriya, {{"name", "Short"}, {"content", "<p>PS</p>"}});
  const auto first_id = first.body["signature"]["id"].get<std::string>();
  const auto second_id = second.body["signature"]["id"].get<std::string>();
  EXPECT_TRUE(first.body["signature"]["isDefaultNew"]);

  // Sends only the default and no name or content, so a field left out of the request must not be
  // treated as emptied.
  EXPECT_EQ(send("PUT", base + "/signatures/" + second_id, kPriya, {{"defaultFor", "new"}}).body["message"],
            "Default new signature updated");
  auto page = send("GET", base, kPriya).body;
  ASSERT_EQ(page["signatures"].size(), 2u);
  // The first signature lost its default when the second took it. Signatures are listed in the
  // order they were made, so the first is at 0.
  EXPECT_FALSE(page["signatures"][0]["isDefaultNew"]) << "one default of a kind";
  EXPECT_TRUE(page["signatures"][1]["isDefaultNew"]);
  // Clearing leaves no default of that kind at all; the first signature does not get it back.
  EXPECT_EQ(send("POST", base + "/signatures/clear-default", kPriya, {{"kind", "new"}}).body["message"],
            "Default new signature cleared");
  EXPECT_FALSE(send("GET", base, kPriya).body["signatures"][1]["isDefaultNew"]);

  // Someone else's signature answers 404 for both changing and deleting, as if it did not exist,
  // and Jake's own list stays empty.
  EXPECT_EQ(send("PUT", base + "/signatures/" + first_id, kJake, {{"name", "Mine now"}}).status, 404);
  EXPECT_EQ(send("DELETE", base + "/signatures/" + first_id, kJake).status, 404);
  EXPECT_TRUE(send("GET", base, kJake).body["signatures"].empty());

  const auto made = send("POST", base + "/text-templates", kPriya,
                         {{"name", "Pour notice"}, {"description", "48 hours"}, {"content", "<p>Pour on</p>"}});
  ASSERT_EQ(made.status, 201);
  const auto templates = compose(kPriya)["mailTextTemplates"];
  bool found = false;
  // The list may hold templates from other sources, so the entry is looked for by name and must be
  // marked as the user's own.
  for (const auto& entry : templates) found = found || (entry["name"] == "Pour notice" && entry["source"] == "User");
  EXPECT_TRUE(found);
  EXPECT_EQ(send("DELETE", base + "/text-templates/" + made.body["textTemplate"]["id"].get<std::string>(), kJake).status,
            404);
  // Both signatures are still there: neither clearing the default nor Jake's refused requests
  // removed one.
  EXPECT_EQ(compose(kPriya)["mailSignatures"].size(), 2u);
}

TEST_F(MailTest, AGroupAndADirectChoiceOfOnePersonWriteToThemOnce) {
  const auto groups = compose(kDaniel)["distributionGroups"];
  // Stays empty if the group is not offered, and the test stops there before asking for its
  // members.
  std::string crew;
  for (const auto& group : groups)
    if (group["name"] == "Electrical Crew") crew = group["id"];
  ASSERT_FALSE(crew.empty());
  const auto members = send("GET", "/api/directory/distribution-groups/" + crew + "/members", kDaniel);
  ASSERT_EQ(members.status, 200) << members.body.dump();
  // The braces make this an array with one entry, not a string, so the members can be appended. If
  // Jake is in the group as well, his entry now stands in the list twice.
  json to = {entry_of(kJake)};
  for (const auto& member : members.body["members"])
    to.push_back(member["user"]["email"].get<std::string>() + "|" + member["organisationUserId"].get<std::string>());
  // Jake and at least two members; with fewer the test would show little about groups.
  ASSERT_GE(to.size(), 3u);
  // Keyed by address, so a person listed twice has one count, and the check below asks for exactly
  // one new message each.
  std::map<std::string, int> before;
  for (const auto& entry : to) {
    const auto email = entry.get<std::string>().substr(0, entry.get<std::string>().find('|'));
    before[email] = outbox_count(email);
  }
  auto body = form("Crew induction");
  body["to"] = to;
  // The copy list is emptied because Priya, whom form() puts there, is not among the counted
  // addresses.
  body["cc"] = json::array();
  const auto sent = submit(kDaniel, body, "send");
  ASSERT_EQ(sent.status, 200) << sent.body.dump();
  for (const auto& [email, count] : before) EXPECT_EQ(outbox_count(email), count + 1) << email;
  EXPECT_EQ(send("GET", "/api/directory/distribution-groups/" + crew + "/members", kSarah).status, 200);
  EXPECT_EQ(send("GET", "/api/directory/distribution-groups/unknown/members", kDaniel).status, 404);
}

TEST_F(MailTest, PicturesInAMessageAreCheckedByContentAndReadByTheProject) {
  // Always claims to send "picture.png" of type image/png, whatever the bytes are, so only the
  // content can tell the calls apart.
  const auto post = [this](const std::string& bytes, const std::string& who) {
    const httplib::MultipartFormDataItems parts{{"file", bytes, "picture.png", "image/png"}};
    return running_->client()->Post(std::string("/api/mail/images?projectId=") + kTower + "&organisationId=" +
                                        kHarbourside,
                                    httplib::Headers{{"Cookie", cookie_of(who)}}, parts);
  };
  // The eight bytes that open every PNG file, followed by text that is no image data. That this is
  // accepted shows that the check looks at the signature and does not decode the picture.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
  const auto stored = post(png, kDaniel);
  ASSERT_TRUE(stored);
  ASSERT_EQ(stored->status, 200) << stored->body;
  const auto url = json::parse(stored->body)["url"].get<std::string>();
  EXPECT_TRUE(url.starts_with("/api/files/mail-attachments/images/")) << url;
  // Daniel uploaded the picture and Jake reads it with his own session, as a recipient of a
  // message showing it would.
  const auto read = running_->client()->Get(url, httplib::Headers{{"Cookie", cookie_of(kJake)}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 200);
  EXPECT_EQ(read->body, png);
  const auto script = post("<svg onload=alert(1)></svg>", kDaniel);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 400) << "a file that is no picture is refused whatever it is called";
}

TEST_F(MailTest, ComposeOffersDocumentsToTransmit) {
  const auto document = tower_document();
  // The same document is given twice and must be attached once.
  const auto data = compose(kDaniel, "?documents=" + document + "," + document + "&subject=Transmittal");
  ASSERT_EQ(data["form"]["attachments"].size(), 1u);
  EXPECT_EQ(data["form"]["attachments"][0]["attachmentType"], "document-reference");
  EXPECT_EQ(data["form"]["attachments"][0]["referenceId"], document);
  EXPECT_EQ(data["form"]["subject"], "Transmittal");
  EXPECT_FALSE(data["usersByOrg"].empty());
  EXPECT_FALSE(data["mailTypes"].empty());
  EXPECT_TRUE(data["hasToolSettings"]);
  // A document of another project cannot be attached by putting its id in the address; the whole
  // request answers 404 and does not quietly leave the document out.
  const auto newtown_document =
      single_text("SELECT document_id FROM document_register WHERE project_id = ?1 LIMIT 1", kNewtown);
  EXPECT_EQ(send("GET", page_base + "/create?documents=" + newtown_document, kDaniel).status, 404);
}

}  // namespace
}  // namespace mavoli::service
