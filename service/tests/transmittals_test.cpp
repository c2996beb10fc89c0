// The transmittal matrix: built from sent document references (a table of cases), and answered over HTTPS from
// the mail tool's tables (the demonstration's transmittals; without mail the empty page; then mail that
// references documents).

#include <gtest/gtest.h>

#include "demo_service_fixture.hpp"
#include "tools/documents/transmittal_source.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;
using tools::documents::SentDocumentReference;
using tools::documents::transmittal_matrix;

// Checks the transmittal matrix at two levels: transmittal_matrix alone on hand-built references,
// then the page that answers from mail stored in the database. For the first, short ids are
// expanded into mail numbers, names and titles, and an empty date stands for an unknown one. For
// the second, the demonstration's mail is cleared so that the expected rows and columns depend
// only on what a test writes itself. Mails are inserted directly with their recipient and document
// references, since the page needs all three to link a document to an organisation.
SentDocumentReference sent(std::string mail, std::string date, std::string type, std::string organisation,
                           std::string document, std::string number, std::string revision) {
  return {mail, "MAIL-" + mail, date.empty() ? std::nullopt : std::optional<std::string>(date), type, organisation,
          "Org " + organisation, document, number, "Title of " + number, revision};
}

TEST(TransmittalMatrix, RowsAreDocumentsAndColumnsTheMailsSentToTheOrganisation) {
  // Mail 2 is listed before mail 1 on purpose, so the column order has to come from the dates.
  // Documents d1a and d1b share the number S-101 and must end up in one row.
  const std::vector<SentDocumentReference> refs = {
      sent("2", "2026-03-05T00:00:00Z", "rfi", "k", "d1b", "S-101", "B"),
      sent("1", "2026-03-01T00:00:00Z", "tx", "k", "d1a", "S-101", "A"),
      sent("1", "2026-03-01T00:00:00Z", "tx", "k", "d2", "S-102", "A"),
      sent("3", "", "tx", "k", "d3", "S-103", "1"),                        // date unknown: last column
      sent("4", "2026-02-01T00:00:00Z", "tx", "e", "d2", "S-102", "A"),    // another organisation
  };
  // An empty set of types means no filter, not that nothing matches.
  const auto all = transmittal_matrix(refs, std::string("k"), "Org k", {});
  // The choice of organisations is built from all references, so "e" is offered although "k" is
  // selected. Its mail 4 adds no column below.
  EXPECT_EQ(all["availableOrganisations"], json::parse(R"([{"id":"e","name":"Org e"},{"id":"k","name":"Org k"}])"));
  EXPECT_EQ(all["mailNumbers"], json::parse(R"(["MAIL-1","MAIL-2","MAIL-3"])"));
  EXPECT_TRUE(all["mailNumbersInfo"][2]["dateCreated"].is_null());
  EXPECT_EQ(all["mailNumbersInfo"][0]["mailId"], "1");
  // Four of the five references went to "k", and the two for S-101 fall together, which leaves
  // three rows.
  ASSERT_EQ(all["transmittals"].size(), 3u);
  const auto& first = all["transmittals"][0];
  EXPECT_EQ(first["documentNumber"], "S-101");
  // Sent twice in two revisions: A under the first mail, B under the second.
  EXPECT_EQ(first["revisions"]["MAIL-1"], json({{"revision", "A"}, {"documentId", "d1a"}}));
  EXPECT_EQ(first["revisions"]["MAIL-2"], json({{"revision", "B"}, {"documentId", "d1b"}}));
  // A mail that did not carry the document has no key in the row, rather than a null.
  EXPECT_FALSE(first["revisions"].contains("MAIL-3"));

  struct Case {
    const char* name;
    std::optional<std::string> organisation;
    std::set<std::string> types;
    json mail_numbers;
    std::size_t rows;
  };
  // With "rfi" only mail 2 remains, and with it the single row S-101. Adding "tx" brings back
  // mails 1 and 3 and all three rows. The unknown "z" still comes back as the selected
  // organisation, with an empty matrix.
  const Case cases[] = {
      {"no organisation chosen: no matrix", std::nullopt, {}, json::array(), 0},
      {"one mail type", "k", {"rfi"}, json::array({"MAIL-2"}), 1},
      {"two mail types", "k", {"rfi", "tx"}, json::array({"MAIL-1", "MAIL-2", "MAIL-3"}), 3},
      {"an organisation that received nothing", "z", {}, json::array(), 0},
  };
  for (const auto& c : cases) {
    const auto matrix = transmittal_matrix(refs, c.organisation, c.organisation ? "Named" : "", c.types);
    EXPECT_EQ(matrix["mailNumbers"], c.mail_numbers) << c.name;
    EXPECT_EQ(matrix["transmittals"].size(), c.rows) << c.name;
    EXPECT_EQ(matrix["selectedOrganisationId"], c.organisation ? json(*c.organisation) : json(nullptr)) << c.name;
    EXPECT_EQ(matrix["selectedMailTypes"].size(), c.types.size()) << c.name;
  }
}

class TransmittalsTest : public testing::DemoServiceTest {
 protected:
  // The project as if nothing had been sent yet (the demonstration's mail taken away).
  void forget_mail() {
    // The dependent rows are found through mail_items, so they must go first; with the mails
    // already deleted the subquery would match nothing and leave them behind.
    auto db = database();
    for (const char* table : {"mail_attachments", "mail_recipients", "mail_status_changes"})
      db.run(std::string("DELETE FROM ") + table + " WHERE mail_item_id IN (SELECT id FROM mail_items WHERE project_id = ?1)",
             std::string(kTower));
    db.run("DELETE FROM mail_items WHERE project_id = ?1", std::string(kTower));
  }

  std::string page(const std::string& query = "") {
    return std::string("/api/project/") + kHarbourside + "/" + kTower + "/documents/transmittals" + query;
  }

  // A sent mail of the tower to Kestrel's engineer with references to `documents`, written as the mail tool
  // keeps it.
  void send_mail(const std::string& id, const std::string& number, const std::string& type_id,
                 const std::vector<std::string>& documents) {
    auto db = database();
    // Several parameters serve twice: ?1 is also the thread, ?2 also the sender's organisation,
    // and ?7 fills all three timestamps. The id becomes the day, "2" giving 2026-03-02, so it must
    // be a single digit from 1 to 9.
    db.run("INSERT INTO mail_items (id, organisation_id, project_id, number, is_draft, mail_type_id, subject, body, "
           "body_text, thread_id, sender_id, sender_organisation_id, custom_fields, created_at, sent_at, modified_at) "
           "VALUES (?1, ?2, ?3, ?4, 0, ?5, 'Issue', '', '', ?1, ?6, ?2, '{}', ?7, ?7, ?7)",
           id, std::string(kHarbourside), std::string(kTower), number, type_id, std::string(kDanielId),
           "2026-03-0" + id + "T00:00:00.000Z");
    // kPriya is an email address, while the recipient row also needs the user's id.
    const auto priya = db.single_text("SELECT id FROM users WHERE email = ?1", std::string(kPriya)).value_or("");
    db.run("INSERT INTO mail_recipients (mail_item_id, kind, position, user_id, organisation_user_id, organisation_id, "
           "email) VALUES (?1, 'to', 0, ?2, NULL, ?3, ?4)",
           id, priya, std::string(kKestrel), std::string(kPriya));
    int position = 0;
    for (const auto& document : documents) {
      // Attachment ids join mail id and position, such as "1-0" and "1-1", so they stay unique
      // across mails. The document itself is linked through reference_id.
      db.run("INSERT INTO mail_attachments (id, mail_item_id, position, attachment_type, name, reference_id) "
             "VALUES (?1, ?2, ?3, 'document-reference', 'doc', ?4)",
             id + "-" + std::to_string(position), id, position, document);
      ++position;
    }
  }
};

TEST_F(TransmittalsTest, WithoutMailNoOrganisationHasReceivedAnything) {
  // The demonstration's transmittals fill the page until the mail is taken away.
  EXPECT_FALSE(send("GET", page(), kDaniel).body["availableOrganisations"].empty());
  forget_mail();
  const auto answer = send("GET", page(std::string("?organisation=") + kKestrel), kDaniel);
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_TRUE(answer.body["availableOrganisations"].empty());
  // A project organisation that received nothing is shown by name (the page's "No Transmittals Found").
  EXPECT_EQ(answer.body["selectedOrganisationId"], kKestrel);
  // With the mail gone no reference can supply this name, so it has to come from the project's
  // organisations.
  EXPECT_EQ(answer.body["organisationName"], "Kestrel Structural Engineers Pty Ltd");
  EXPECT_TRUE(answer.body["transmittals"].empty());
  // The filter's mail types do not depend on any mail having been sent.
  EXPECT_FALSE(answer.body["mailTypes"].empty());
  // An id that is no organisation of the project is not shown at all.
  EXPECT_TRUE(send("GET", page("?organisation=nobody"), kDaniel).body["selectedOrganisationId"].is_null());
}

TEST_F(TransmittalsTest, SentMailFillsTheMatrixForTheReceivingOrganisation) {
  const auto rows = send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/documents/register",
                         kDaniel).body["documents"]["data"];
  ASSERT_GE(rows.size(), 2u);
  const auto types = send("GET", page(), kDaniel).body["mailTypes"];
  // Two different types are needed, one for each mail, or the filter below could not tell the
  // mails apart.
  ASSERT_GE(types.size(), 2u);
  forget_mail();
  const std::string first_type = types[0]["id"], second_type = types[1]["id"];
  // Mail 1 carries both documents and mail 2 repeats the first, so three references make two rows
  // and two columns.
  send_mail("1", "HBC-T-0001", first_type, {rows[0]["id"], rows[1]["id"]});
  send_mail("2", "HBC-T-0002", second_type, {rows[0]["id"]});

  const auto all = send("GET", page(std::string("?organisation=") + kKestrel), kDaniel).body;
  EXPECT_EQ(all["availableOrganisations"], json::array({{{"id", kKestrel}, {"name", "Kestrel Structural Engineers Pty Ltd"}}}));
  EXPECT_EQ(all["mailNumbers"], json::array({"HBC-T-0001", "HBC-T-0002"}));
  EXPECT_EQ(all["transmittals"].size(), 2u);

  const auto filtered = send("GET", page(std::string("?organisation=") + kKestrel + "&mailTypes=" + second_type), kDaniel).body;
  EXPECT_EQ(filtered["mailNumbers"], json::array({"HBC-T-0002"}));
  EXPECT_EQ(filtered["selectedMailTypes"], json::array({second_type}));

  // Jake (another guest organisation) sees nothing sent to Kestrel; Priya sees what Kestrel received.
  const auto jake = send("GET", page(std::string("?organisation=") + kKestrel), kJake);
  // Jake is not turned away: the page opens, but naming Kestrel in the query does not widen what
  // he can see.
  ASSERT_EQ(jake.status, 200);
  EXPECT_TRUE(jake.body["availableOrganisations"].empty());
  EXPECT_TRUE(jake.body["transmittals"].empty());
  const auto priya = send("GET", page(std::string("?organisation=") + kKestrel), kPriya);
  ASSERT_EQ(priya.status, 200);
  EXPECT_EQ(priya.body["transmittals"].size(), 2u);
}

}  // namespace
}  // namespace mavoli::service
