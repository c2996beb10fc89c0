// The upload operations over HTTPS with the demonstration data: reading a stored PDF's title block into its
// provisional entry (matching a number already registered, and stopping when the caller goes away), grid and
// bulk saves, temporary documents and their deletion.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/stored_documents.hpp"
#include "core/stored_objects.hpp"
#include "demo_service_fixture.hpp"
#include "tools/documents/upload_fixtures.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;
namespace fs = std::filesystem;
using tools::documents::upload_fixture_pdf;
using tools::documents::upload_fixtures;
using tools::documents::UploadFixture;

// Exercises the upload operations on files the tests store themselves. `provisional` writes a file
// under the service's data directory, records it in the database and asks the service for an
// unregistered entry, whose document id the tests then pass to the process, save, status and
// delete routes. Results are mostly read back through `details` or straight from the tables, so a
// test checks what was kept as well as what was answered. A counter shared by the helpers keeps
// file keys and document numbers apart within one test.
class DocumentUploadTest : public testing::DemoServiceTest {
 protected:
  const std::string project_path = std::string("/api/project/") + kHarbourside + "/" + kTower + "/documents/";

  // A file stored in the tower by `uploader` with its provisional entry, as the upload page makes them.
  std::string provisional(const std::string& name, const std::string& bytes, const std::string& type,
                          const std::string& uploader = kDaniel, const std::string& uploader_id = kDanielId) {
    // Stored as the page stores files: under a key whose name part was cleaned (no spaces or '#').
    std::string clean = name;
    // For example "Level 2 (draft) plan #3.pdf" becomes "Level_2_(draft)_plan__3.pdf": the space
    // and the '#' before the 3 each turn into an underscore, while the brackets stay.
    for (auto& c : clean)
      if (c == ' ' || c == '#') c = '_';
    // The counter is raised before use, so the first file of a test gets "test-1-" in its key and,
    // further down, the document number "DOC-1". Two files with the same name still get different
    // keys.
    const auto key = "documents/test-" + std::to_string(++stored_) + "-" + clean;
    const auto path = options_.data_dir / "objects" / key;
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // any request asks for the file.
    std::ofstream(path, std::ios::binary) << bytes;
    std::string id;
    {
      // The inner block ends the life of this connection before the service is asked to create the
      // entry.
      auto db = database();
      StoredObject object{key, std::string(kHarbourside), std::string(kTower), uploader_id, bytes.size(), type};
      record_stored_object(db, object);
      // The record gets the name as given while the key holds the cleaned one, so the two can
      // differ, as the deletion test needs.
      id = record_stored_document(db, object, name).id;
    }
    // Other tests lean on these starting values: the title is the file name, the revision is "1",
    // `registered` is 0, and no type, status or discipline is set.
    const auto created = send("POST", "/api/documents/register/create", uploader,
                              {{"documentId", id}, {"documentNumber", "DOC-" + std::to_string(stored_)},
                               {"title", name}, {"revision", "1"}, {"registered", 0}, {"organisationId", kHarbourside}});
    EXPECT_EQ(created.status, 200) << created.body.dump();
    return id;
  }

  std::string provisional_pdf(const UploadFixture& fixture) {
    return provisional(fixture.file_name, upload_fixture_pdf(fixture), "application/pdf");
  }

  // Reads the entry back as Daniel. The status check is an EXPECT because gtest's ASSERT macros
  // return without a value and so cannot be used in a function that returns one.
  json details(const std::string& id) {
    const auto answer = send("GET", "/api/documents/" + id, kDaniel);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body["data"];
  }

  // An entry of a list the tower uses, by its name.
  std::string entry_id(const std::string& list, const std::string& name) {
    // Gives an empty string when no entry matches. The list name is part of the search, so a
    // status is not found when a type is asked for.
    auto db = database();
    return db.single_text("SELECT id FROM tool_template_entries WHERE list = ?1 AND name = ?2 AND organisation_id = ?3",
                          list, name, std::string(kHarbourside))
        .value_or("");
  }

  // gtest builds a new fixture object for each test, so the count starts again from 0 every time.
  int stored_ = 0;
};

// Returns a reference into the list that `upload_fixtures()` gives, so that list has to outlive
// the call. An unknown number throws, which fails the calling test at once instead of letting it
// go on with the wrong sheet.
const UploadFixture& fixture_numbered(const std::string& number) {
  for (const auto& fixture : upload_fixtures())
    if (fixture.number == number) return fixture;
  throw std::runtime_error("no fixture " + number);
}

TEST_F(DocumentUploadTest, ProcessReadsTheTitleBlockIntoTheEntry) {
  const auto& fixture = fixture_numbered("HBC-2401-STR-DWG-210");
  // The entry starts as "DOC-1" with the file name as its title, so the fixture's values can
  // appear below only if the reading replaced them.
  const auto id = provisional_pdf(fixture);
  const auto answer = send("POST", "/api/documents/" + id + "/process", kDaniel, json::object());
  ASSERT_EQ(answer.status, 200) << answer.body.dump();
  ASSERT_TRUE(answer.body.is_object()) << "streamed answer is one JSON value after its progress spaces";
  // A streamed answer sends its status before the work is over, so the 200 alone does not prove
  // that the reading succeeded; `success` in the body does.
  ASSERT_EQ(answer.body["success"], true) << answer.body.dump();
  const auto& data = answer.body["data"];
  EXPECT_EQ(data["documentNumber"], fixture.number);
  EXPECT_EQ(data["title"], fixture.title);
  EXPECT_EQ(data["revision"], fixture.revision);
  // The date comes back in two forms, the text as the fixture has it and the ISO date. The saved
  // entry below holds the ISO date as midnight UTC, so 2026-03-01 would be kept as
  // 2026-03-01T00:00:00.000Z.
  EXPECT_EQ(data["revisionDate"], fixture.date_text);
  EXPECT_EQ(data["revisionDateIso"], fixture.date_iso);
  EXPECT_EQ(data["discipline"], "Structural");
  EXPECT_EQ(data["type"], "Drawing");
  EXPECT_EQ(answer.body["matchedExisting"], false);
  // With no registered document of this number there is nothing to name, and the field is null
  // rather than missing or empty.
  EXPECT_TRUE(answer.body["matchedDocumentNumber"].is_null());

  const auto saved = details(id);
  EXPECT_EQ(saved["documentNumber"], fixture.number);
  EXPECT_EQ(saved["title"], fixture.title);
  EXPECT_EQ(saved["revision"], fixture.revision);
  EXPECT_EQ(saved["revisionDate"], fixture.date_iso + "T00:00:00.000Z");
  EXPECT_EQ(saved["registered"], 0);  // reading never registers
}

TEST_F(DocumentUploadTest, ProcessMatchesARegisteredNumberAndInheritsItsChoices) {
  const auto& fixture = fixture_numbered("HBC-2401-ARC-DWG-101");
  const auto register_rows = send("GET", project_path + "register", kDaniel).body["documents"]["data"];
  json current;
  for (const auto& row : register_rows)
    if (row["documentNumber"] == fixture.number) current = row;
  // `current` stays null if the register has no row of this number, and the comparisons below
  // would then have nothing to compare with.
  ASSERT_TRUE(current.is_object());

  const auto id = provisional_pdf(fixture);
  // Learned patterns from an earlier file steer the reading but do not change a labelled result.
  const auto answer = send("POST", "/api/documents/" + id + "/process", kDaniel,
                           {{"patterns", {{"documentNumberExample", "HBC-2401-STR-DWG-210"},
                                          {"revisionFormat", "letter"}, {"dateFormat", "text"}}}});
  ASSERT_EQ(answer.status, 200);
  ASSERT_EQ(answer.body["success"], true) << answer.body.dump();
  EXPECT_EQ(answer.body["matchedExisting"], true);
  EXPECT_EQ(answer.body["matchedDocumentNumber"], fixture.number);
  // This is the revision already in the register. The new file's own revision is kept apart from
  // it and is checked as "F" on the saved entry.
  EXPECT_EQ(answer.body["matchedRevision"], current["revision"]);
  const auto saved = details(id);
  EXPECT_EQ(saved["revision"], "F");
  // `provisional` sent no discipline, type or status, so equal ids here must have come from the
  // registered document.
  EXPECT_EQ(saved["disciplineId"], current["disciplineId"]);
  EXPECT_EQ(saved["typeId"], current["typeId"]);
  EXPECT_EQ(saved["statusId"], current["statusId"]);
}

TEST_F(DocumentUploadTest, ProcessRefusesWhatItCannotRead) {
  const auto word = provisional("notes.docx", "PK not really a document", "application/octet-stream");
  EXPECT_EQ(send("POST", "/api/documents/" + word + "/process", kDaniel, json::object()).status, 422);
  // Unlike the file above, this one has the PDF type and a PDF header, so it is the content that
  // has to be found unreadable.
  const auto broken = provisional("broken.pdf", "%PDF-1.4 then nothing", "application/pdf");
  EXPECT_EQ(send("POST", "/api/documents/" + broken + "/process", kDaniel, json::object()).status, 422);
  EXPECT_EQ(send("POST", "/api/documents/unknown-id/process", kDaniel, json::object()).status, 404);
}

// A caller that closes the connection after the first progress byte stops the reading: once the service has
// finished every request (it is stopped), the entry is as it was.
TEST_F(DocumentUploadTest, ProcessStopsWhenTheCallerGoesAway) {
  const auto id = provisional_pdf(upload_fixtures().front());
  const auto before = details(id);
  // The request is built by hand because it needs a content receiver, and the session cookie
  // therefore has to be added here as well.
  auto client = running_->client();
  httplib::Request request;
  request.method = "POST";
  request.path = "/api/documents/" + id + "/process";
  request.headers.emplace("Cookie", cookie_of(kDaniel));
  request.headers.emplace("Content-Type", "application/json");
  request.body = "{}";
  bool received = false;
  // httplib calls this for each piece of the body, and a false return makes it abandon the
  // transfer.
  request.content_receiver = [&](const char*, std::size_t, std::uint64_t, std::uint64_t) {
    received = true;
    return false;  // give up at the first byte
  };
  httplib::Response response;
  httplib::Error error = httplib::Error::Success;
  client->send(request, response, error);
  // The outcome of `send` is not checked, since a transfer given up on purpose counts as failed.
  // What matters is that the answer had begun, so the service was already at work when the caller
  // left.
  EXPECT_TRUE(received);
  client.reset();

  // The path is copied now because the service that knows it is destroyed on the next line.
  const auto database_file = running_->service().database_path();
  running_.reset();  // waits for the reading to end
  // No service is left to ask, so the test opens the database file itself.
  auto db = Connection::open(database_file.string()).value();
  // A reading that had run to its end would have put the sheet's number here in place of the
  // provisional "DOC-1".
  EXPECT_EQ(db.single_text("SELECT document_number FROM document_register WHERE document_id = ?1", id),
            before["documentNumber"].get<std::string>());
  EXPECT_EQ(db.single_text("SELECT revision FROM document_register WHERE document_id = ?1", id),
            before["revision"].get<std::string>());
}

TEST_F(DocumentUploadTest, GridSavesClearCellsAndReportsEachFailedRow) {
  const auto a = provisional_pdf(upload_fixtures()[0]);
  const auto b = provisional_pdf(upload_fixtures()[1]);
  const auto drawing = entry_id("document_types", "Drawing");
  ASSERT_FALSE(drawing.empty());
  // Fills each cell that the grid save will clear, and the notes that it will leave out, so both
  // effects can be seen afterwards.
  ASSERT_EQ(send("POST", "/api/documents/register", kDaniel,
                 {{"id", a}, {"documentNumber", "A-1"}, {"title", "Old title"}, {"notes", "keep me"},
                  {"revision", "A"}, {"typeId", drawing}, {"revisionDate", "2026-03-01"}})
                .status,
            200);

  // A cleared title, type and date clear; notes (absent) stay; the unknown row fails alone.
  const auto saved = send("POST", "/api/documents/register-gridview", kDaniel,
                          json::array({{{"id", a}, {"title", ""}, {"typeId", ""}, {"revisionDate", ""}, {"revision", "B"}},
                                       {{"id", b}, {"title", "Second"}},
                                       {{"id", "no-such-document"}, {"title", "x"}}}));
  ASSERT_EQ(saved.status, 200) << saved.body.dump();
  // One of the three rows fails, which makes the result "partial" while the request as a whole
  // still answers 200.
  EXPECT_EQ(saved.body["type"], "partial");
  EXPECT_EQ(saved.body["details"]["failed"], 1);
  EXPECT_EQ(saved.body["details"]["failedIds"], json::array({"no-such-document"}));
  const auto first = details(a);
  EXPECT_EQ(first["title"], "");
  EXPECT_TRUE(first["typeId"].is_null());
  EXPECT_TRUE(first["revisionDate"].is_null());
  EXPECT_EQ(first["revision"], "B");
  EXPECT_EQ(first["notes"], "keep me");
  EXPECT_EQ(first["documentNumber"], "A-1");
  EXPECT_EQ(details(b)["title"], "Second");

  // Every row fine: "success"; the object form of the body is taken too.
  const auto all = send("POST", "/api/documents/register-gridview", kDaniel,
                        {{"documents", json::array({{{"id", a}, {"notes", ""}}})}});
  ASSERT_EQ(all.status, 200);
  EXPECT_EQ(all.body["type"], "success");
  // An empty string that is sent clears the notes, whereas leaving the field out of the first save
  // kept them.
  EXPECT_EQ(details(a)["notes"], "");

  // Every row failing is a failure, and a bad entry id fails its row.
  const auto none = send("POST", "/api/documents/register-gridview", kDaniel,
                         json::array({{{"id", a}, {"typeId", "not-an-entry"}}}));
  // The only row failed, so nothing was saved and the status is 422, not the 200 of a partial
  // save.
  EXPECT_EQ(none.status, 422);
  EXPECT_EQ(none.body["details"]["failedIds"], json::array({a}));
}

TEST_F(DocumentUploadTest, BulkUpdateKeepsEmptyFieldsAndIsAllOrNothing) {
  const auto a = provisional_pdf(upload_fixtures()[0]);
  const auto b = provisional_pdf(upload_fixtures()[1]);
  const auto review = entry_id("document_statuses", "For Review");
  ASSERT_FALSE(review.empty());
  const auto updated = send("POST", "/api/documents/bulk-update", kDaniel,
                            {{"documentIds", {a, b}}, {"title", ""}, {"statusId", review}, {"notes", "Bulk"},
                             {"revision", nullptr}, {"documentNumber", "SAME-FOR-ALL"}});
  ASSERT_EQ(updated.status, 200) << updated.body.dump();
  EXPECT_EQ(updated.body["type"], "success");
  // Both documents are checked because one set of values was sent for the two of them.
  for (const auto& id : {a, b}) {
    const auto d = details(id);
    EXPECT_EQ(d["statusId"], review);
    EXPECT_EQ(d["notes"], "Bulk");
    EXPECT_NE(d["title"], "");           // empty kept the title
    EXPECT_EQ(d["revision"], "1");       // null kept the revision
    EXPECT_NE(d["documentNumber"], "SAME-FOR-ALL");  // numbers are never set in bulk
  }
  // One document the caller cannot reach: nothing changes on the other.
  EXPECT_EQ(send("POST", "/api/documents/bulk-update", kDaniel, {{"documentIds", {a, "no-such-document"}}, {"notes", "X"}})
                .status,
            404);
  // `a` is within reach and comes first in the list, yet it keeps "Bulk" rather than "X". The grid
  // save differs here, as it keeps the good rows when another row fails.
  EXPECT_EQ(details(a)["notes"], "Bulk");
}

TEST_F(DocumentUploadTest, UpdateFieldsSetsAndClearsChoices) {
  const auto id = provisional_pdf(upload_fixtures()[0]);
  const auto drawing = entry_id("document_types", "Drawing");
  ASSERT_EQ(send("PATCH", "/api/documents/" + id + "/update-fields", kDaniel, {{"typeId", drawing}}).status, 200);
  EXPECT_EQ(details(id)["typeId"], drawing);
  // Null clears a choice on this route, while in a bulk update it keeps the value. The title is
  // passed over without an error, so the answer is still 200.
  ASSERT_EQ(send("PATCH", "/api/documents/" + id + "/update-fields", kDaniel, {{"typeId", nullptr}, {"title", "ignored"}}).status, 200);
  const auto after = details(id);
  EXPECT_TRUE(after["typeId"].is_null());
  EXPECT_NE(after["title"], "ignored");
  EXPECT_EQ(send("PATCH", "/api/documents/" + id + "/update-fields", kDaniel, {{"statusId", "nope"}}).status, 400);
}

TEST_F(DocumentUploadTest, TemporaryDocumentsAreTheUploadersOrganisationsUntilRegistered) {
  // Collects the ids that one caller sees on the temporary page. A set makes the comparisons below
  // independent of the order of the rows.
  const auto ids_on_page = [&](const std::string& who) {
    std::set<std::string> ids;
    const auto page = send("GET", project_path + "temp", who);
    EXPECT_EQ(page.status, 200) << page.body.dump();
    for (const auto& row : page.body["data"]) ids.insert(row["id"].get<std::string>());
    return ids;
  };
  const auto seeded = ids_on_page(kDaniel);  // the demonstration's parked documents
  // The seeded documents are the baseline: later checks expect these three, with or without the
  // one parked here.
  EXPECT_EQ(seeded.size(), 3u);
  const auto parked = provisional_pdf(upload_fixtures()[0]);
  // This second entry is never parked before the page is compared, which shows that being
  // unregistered is not enough to be listed.
  const auto provisional_only = provisional_pdf(upload_fixtures()[1]);
  ASSERT_EQ(send("POST", "/api/documents/temp-status", kDaniel, {{"documentIds", {parked}}}).body["type"], "success");

  auto with_parked = seeded;
  with_parked.insert(parked);
  EXPECT_EQ(ids_on_page(kDaniel), with_parked);  // not the unparked entry
  EXPECT_EQ(ids_on_page(kLiam), with_parked);    // same organisation
  EXPECT_TRUE(ids_on_page(kJake).empty());       // another organisation's
  EXPECT_TRUE(ids_on_page(kPriya).empty());

  // The register does not list it; registering takes it off the temporary page; a registered one cannot go back.
  const auto register_ids = [&] {
    std::set<std::string> ids;
    for (const auto& row : send("GET", project_path + "register", kDaniel).body["documents"]["allDocuments"])
      ids.insert(row["id"].get<std::string>());
    return ids;
  };
  EXPECT_FALSE(register_ids().contains(parked));
  const auto registered = send("POST", "/api/documents/register-status", kDaniel, {{"documentIds", {parked}}});
  ASSERT_EQ(registered.status, 200) << registered.body.dump();
  EXPECT_EQ(ids_on_page(kDaniel), seeded);
  EXPECT_EQ(single_text("SELECT registered FROM document_register WHERE document_id = ?1", parked), "1");
  // The refusal comes from the document being registered, since the unregistered one on the next
  // line is accepted by the same route and caller.
  EXPECT_EQ(send("POST", "/api/documents/temp-status", kDaniel, {{"documentIds", {parked}}}).status, 409);
  EXPECT_EQ(send("POST", "/api/documents/temp-status", kDaniel, {{"documentIds", {provisional_only}}}).status, 200);
}

// A temporary document whose file name needed cleaning is deleted by the key the service holds: the file and
// both records go together.
TEST_F(DocumentUploadTest, DeletingATemporaryDocumentRemovesItsFileByTheStoredKey) {
  // The name holds spaces and a '#', so a path built from it would not lead to the stored file.
  const auto id = provisional("Level 2 (draft) plan #3.pdf", upload_fixture_pdf(upload_fixtures()[0]),
                              "application/pdf");
  ASSERT_EQ(send("POST", "/api/documents/temp-status", kDaniel, {{"documentIds", {id}}}).status, 200);
  std::string key;
  const auto page = send("GET", project_path + "temp", kDaniel);
  for (const auto& row : page.body["data"])
    if (row["id"] == id) key = row["key"].get<std::string>();
  // An empty key would leave the path at the objects directory itself, which exists, and the next
  // check would pass without a file.
  ASSERT_FALSE(key.empty());
  ASSERT_TRUE(fs::exists(options_.data_dir / "objects" / key));

  ASSERT_EQ(send("DELETE", "/api/documents/" + id, kDaniel).status, 200);
  EXPECT_FALSE(fs::exists(options_.data_dir / "objects" / key));
  EXPECT_EQ(single_text("SELECT count(*) FROM document_temporary WHERE document_id = ?1", id), "0");
  EXPECT_EQ(single_text("SELECT count(*) FROM stored_documents WHERE id = ?1", id), "0");
  for (const auto& row : send("GET", project_path + "temp", kDaniel).body["data"]) EXPECT_NE(row["id"], id);
}

TEST_F(DocumentUploadTest, UploadPageDataSaysWhetherSettingsExist) {
  const auto page = send("GET", project_path + "upload", kDaniel);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body["hasDocumentSettings"], true);
  EXPECT_EQ(page.body["canUpload"], true);
  // The caller is the same as above, so only the project accounts for the different answer.
  EXPECT_EQ(send("GET", std::string("/api/project/") + kHarbourside + "/" + kNewtown + "/documents/upload", kDaniel)
                .body["canUpload"],
            false);  // archived
}

}  // namespace
}  // namespace mavoli::service
