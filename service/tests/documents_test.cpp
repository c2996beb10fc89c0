// The document register over HTTPS with the demonstration documents: the register's current and whole lists,
// revisions as entries of one number, files (combined PDFs, ZIP archives), public links and deletion.

#include <gtest/gtest.h>
#include <poppler.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/stored_documents.hpp"
#include "demo_service_fixture.hpp"
#include "seed/demo_documents.hpp"
#include "tools/documents/document_files.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;
namespace fs = std::filesystem;

// Checks the document register and the files behind it from the outside, including the bytes of
// the PDFs and archives it serves. `pdf_pages` and `zip_names` open those bytes with Poppler and
// libzip, giving -1 or an empty list when they cannot. The fixture reads the register, picks rows
// from it or stores new files, and the tests then act on the ids through the routes and look at
// the register, tables or disk again. Expired links are made by changing the database directly.
// The last test needs no service and calls the file name cleaning on its own.
int pdf_pages(const std::string& bytes) {
  GError* error = nullptr;
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  PopplerDocument* document = poppler_document_new_from_bytes(data, nullptr, &error);
  // The document keeps its own reference to the bytes, so the local one can be dropped here on
  // both the good and the failing path.
  g_bytes_unref(data);
  if (document == nullptr) {
    // A failed open leaves an allocated error behind, which has to be freed before returning.
    g_clear_error(&error);
    return -1;
  }
  const int pages = poppler_document_get_n_pages(document);
  g_object_unref(document);
  return pages;
}

// Lists the entry names in the order of the archive. An archive that cannot be opened gives an
// empty list, which fails any comparison with expected names.
std::vector<std::string> zip_names(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, which still belongs to `bytes`; it therefore has to
  // stay alive until the archive is closed.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  std::vector<std::string> names;
  if (archive == nullptr) {
    // Opening takes over the source only when it succeeds. After a failure it is still ours to
    // free, while after a success `zip_close` deals with it.
    if (source) zip_source_free(source);
    return names;
  }
  // Each name is copied into a string, because the pointers libzip returns are no longer valid
  // once the archive is closed.
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) names.emplace_back(zip_get_name(archive, i, 0));
  zip_close(archive);
  return names;
}

// Two ways of asking serve different needs: `send` gives a status and parsed JSON, while `raw`
// gives the whole HTTP answer for tests that look at headers or file bytes.
class DocumentsTest : public testing::DemoServiceTest {
 protected:
  const std::string register_path =
      std::string("/api/project/") + kHarbourside + "/" + kTower + "/documents/register";

  // Returns the whole body, not just the rows. The failure message is cut to 300 characters
  // because a register answer is long.
  json register_data() {
    const auto answer = send("GET", register_path, kDaniel);
    EXPECT_EQ(answer.status, 200) << answer.body.dump().substr(0, 300);
    return answer.body;
  }

  // The current row of a number in `rows`, else null.
  static json row_of(const json& rows, const std::string& number) {
    // Takes the first match and gives null when there is none, so callers can check for absence
    // with `is_null()`.
    for (const auto& row : rows) {
      if (row["documentNumber"] == number) return row;
    }
    return nullptr;
  }

  // Current PDF rows with the given page count (asked of the service).
  std::vector<json> current_pdfs(std::size_t wanted) {
    // `wanted` is the number of rows to return, not a page count. The walk stops once it has that
    // many and gives fewer if the register runs out, which is why callers check the size before
    // they index.
    std::vector<json> rows;
    const auto data = register_data();
    for (const auto& row : data["documents"]["data"]) {
      if (row["contentType"] == "application/pdf") rows.push_back(row);
      if (rows.size() == wanted) break;
    }
    return rows;
  }

  // An empty email sends no cookie, which makes the caller anonymous. The result holds no response
  // at all when the connection itself fails.
  httplib::Result raw(const std::string& method, const std::string& path, const std::string& email,
                      const json& body = nullptr) {
    return testing::call(*running_, method, path, email.empty() ? std::string() : cookie_of(email), body);
  }

  // A stored file of the tower made as the upload routes make one; its document id.
  std::string stored_file(const std::string& name, const std::string& bytes, const std::string& type) {
    // The name goes into the key unchanged here, so it should be a plain file name without
    // slashes.
    const auto key = "documents/test-" + std::to_string(++stored_) + "-" + name;
    const auto path = options_.data_dir / "objects" / key;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
    auto db = database();
    StoredObject object{key, std::string(kHarbourside), std::string(kTower), std::string(kDanielId), bytes.size(),
                        type};
    record_stored_object(db, object);
    // Only the file and its records exist at this point. A test that wants the document in the
    // register has to create the entry itself.
    return record_stored_document(db, object, name).id;
  }

  int stored_ = 0;
};

TEST_F(DocumentsTest, RegisterListsCurrentRevisionsAndTheWholeHistory) {
  const auto data = register_data();
  ASSERT_TRUE(data["success"]);
  EXPECT_TRUE(data["hasDocumentSettings"]);
  // These are references into `data`, which stays alive to the end of the test.
  const auto& current = data["documents"]["data"];
  const auto& all = data["documents"]["allDocuments"];
  EXPECT_GE(current.size(), 50u);
  EXPECT_GT(all.size(), current.size());

  std::set<std::string> disciplines;
  std::set<std::string> current_numbers;
  for (const auto& row : current) {
    EXPECT_FALSE(row["isOlderRevision"]) << row["documentNumber"];
    EXPECT_EQ(row["obsolete"], 0) << row["documentNumber"];
    // `insert` reports false for a number already in the set, so a second current row of one
    // number fails here and is named in the message.
    EXPECT_TRUE(current_numbers.insert(row["documentNumber"].get<std::string>()).second)
        << "two current rows of " << row["documentNumber"];
    disciplines.insert(row["discipline"].get<std::string>());
  }
  EXPECT_GE(disciplines.size(), 8u);

  std::size_t older = 0, obsolete = 0;
  for (const auto& row : all) {
    older += row["isOlderRevision"].get<bool>() ? 1 : 0;
    obsolete += row["obsolete"] == 1 ? 1 : 0;
  }
  EXPECT_GT(older, 20u);
  EXPECT_EQ(obsolete, 2u);

  // A number with several revisions: its history lists them oldest first, the last one being the current row.
  const json* several = nullptr;
  for (const auto& [number, revisions] : data["revisionHistory"].items()) {
    // A number can have a history and no current row, for instance when it is obsolete, so one is
    // chosen that has both. Three revisions or more make the order worth checking.
    if (revisions.size() >= 3 && row_of(current, number).is_object()) {
      // The pointer leads into `data`, not into a loop copy, so it can still be used after the
      // loop.
      several = &revisions;
      const auto row = row_of(current, number);
      EXPECT_EQ(revisions.back()["documentId"], row["id"]);
      EXPECT_EQ(revisions.back()["revision"], row["revision"]);
      break;
    }
  }
  // Without a suitable number the loop above would have checked nothing, and this turns that into
  // a failure.
  ASSERT_NE(several, nullptr);
  EXPECT_NE((*several)[0]["revision"], several->back()["revision"]);

  std::set<std::string> styles;
  for (const auto& status : data["documentStatuses"]) styles.insert(status["documentStatusStyle"].get<std::string>());
  EXPECT_TRUE(styles.contains("success"));
}

// A new entry of an existing number is its new revision: the old one leaves the current list and is reported
// as older; the document page lists both.
TEST_F(DocumentsTest, ANewEntryOfANumberSupersedesTheCurrentRevision) {
  const auto before = register_data();
  const auto old_row = before["documents"]["data"][0];
  const auto number = old_row["documentNumber"].get<std::string>();
  // The details supply the ids of the type, status, discipline and author organisation, which the
  // new entry repeats so that only its revision, date and file differ.
  const auto details = send("GET", "/api/documents/" + old_row["id"].get<std::string>(), kDaniel);
  ASSERT_EQ(details.status, 200);
  const auto& old = details.body["data"];

  // The file needs a document id before the entry can refer to it, so it is stored first.
  const auto file_id = stored_file("new-revision.pdf", draw_sheet_pdf({"T", number, "T", "Z9", "01 Jan 2026", "NTS", 2, 1, {}}),
                                   "application/pdf");
  const auto created = send("POST", "/api/documents/register/create", kDaniel,
                            {{"documentId", file_id}, {"documentNumber", number}, {"title", old["title"]},
                             {"revision", "Z9"}, {"typeId", old["typeId"]}, {"statusId", old["statusId"]},
                             {"disciplineId", old["disciplineId"]}, {"authorOrganisationId", old["authorOrganisationId"]},
                             {"notes", old["notes"]}, {"revisionDate", "2026-03-01T00:00:00.000Z"}, {"registered", 1},
                             {"organisationId", kHarbourside}});
  ASSERT_EQ(created.status, 200) << created.body.dump();
  // A second entry for the same file is refused.
  EXPECT_EQ(send("POST", "/api/documents/register/create", kDaniel,
                 {{"documentId", file_id}, {"documentNumber", number}, {"organisationId", kHarbourside}})
                .status,
            409);

  const auto after = register_data();
  const auto current = row_of(after["documents"]["data"], number);
  ASSERT_TRUE(current.is_object());
  // A register row is identified by its document, so the row for this number now has the new
  // file's id.
  EXPECT_EQ(current["id"], file_id);
  EXPECT_EQ(current["revision"], "Z9");
  // The new entry was sent the old `statusId`, and the register shows it under the same status as
  // before.
  EXPECT_EQ(current["status"], old_row["status"]);
  for (const auto& row : after["documents"]["allDocuments"]) {
    if (row["id"] == old_row["id"]) EXPECT_TRUE(row["isOlderRevision"]);
  }
  EXPECT_EQ(after["revisionHistory"][number].back()["documentId"], file_id);

  const auto page = send("GET",
                         std::string("/api/project/") + kHarbourside + "/" + kTower + "/documents/" + file_id, kDaniel);
  ASSERT_EQ(page.status, 200) << page.body.dump();
  EXPECT_EQ(page.body["document"]["metadata"]["revision"], "Z9");
  // The document page and the register must agree on how many revisions the number has, the new
  // one included.
  EXPECT_EQ(page.body["revisions"].size(), after["revisionHistory"][number].size());
  EXPECT_EQ(page.body["mailReferences"], json::array());

  const auto pages = send("GET", "/api/documents/" + file_id + "/pagecount", kDaniel);
  // The page count is that of the file stored at the start of this test, a PDF drawn with two
  // pages.
  EXPECT_EQ(pages.body["data"], json({{"pageCount", 2}, {"isPDF", true}}));
}

TEST_F(DocumentsTest, CombinedPdfHoldsEveryPageOfItsParts) {
  const auto pdfs = current_pdfs(4);
  ASSERT_EQ(pdfs.size(), 4u);
  int expected = 0;
  json ids = json::array();
  for (const auto& row : pdfs) {
    ids.push_back(row["id"]);
    // The expected total is the sum of what the service reports for each part; the combined file
    // is counted separately by Poppler.
    expected += send("GET", "/api/documents/" + row["id"].get<std::string>() + "/pagecount", kDaniel)
                    .body["data"]["pageCount"]
                    .get<int>();
  }
  // Four files of one page each would give exactly 4, and a combination that took only the first
  // page of each would then go unnoticed. More than 4 means that at least one part has several
  // pages.
  ASSERT_GT(expected, 4) << "the sets chosen should hold several pages";
  const auto answer = raw("POST", "/api/documents/combinepdfs", kDaniel, {{"documentIds", ids}});
  // The result is empty if no answer arrived, so this comes before anything is read through it.
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body.substr(0, 200);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/pdf");
  EXPECT_NE(answer->get_header_value("Content-Disposition").find("filename=\"combined-documents.pdf\""),
            std::string::npos);
  EXPECT_EQ(pdf_pages(answer->body), expected);

  // A picture among them: nothing is combined, and the answer says how many are not PDFs.
  std::string picture;
  const auto data = register_data();
  for (const auto& row : data["documents"]["data"]) {
    if (row["contentType"] == "image/png") picture = row["id"];
  }
  // A picture has to be found in the seeded register, or the refusal below would not be tested
  // with one.
  ASSERT_FALSE(picture.empty());
  // The list now holds the four PDFs and one picture, which is where the 1 in the expected message
  // comes from.
  ids.push_back(picture);
  const auto refused = send("POST", "/api/documents/combinepdfs", kDaniel, {{"documentIds", ids}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["message"], "Cannot combine files: 1 file(s) are not PDFs");
}

TEST_F(DocumentsTest, ZipHoldsTheChosenFilesUnderTheirNames) {
  const auto pdfs = current_pdfs(3);
  ASSERT_EQ(pdfs.size(), 3u);
  json ids = json::array();
  std::set<std::string> names;
  for (const auto& row : pdfs) {
    ids.push_back(row["id"]);
    names.insert(row["fileName"].get<std::string>());
  }
  const auto answer = raw("POST", "/api/documents/downloadzip", kDaniel, {{"documentIds", ids}});
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body.substr(0, 200);
  EXPECT_EQ(answer->get_header_value("Content-Type"), "application/zip");
  const auto listed = zip_names(answer->body);
  // Compared as sets, because the order of the entries within the archive is not part of what is
  // promised here.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), names);

  // Without a session (and without a link token) nothing is packed; nor with a document of a project the
  // caller does not reach (Jake is on the tower only), even beside one they may read.
  EXPECT_EQ(raw("POST", "/api/documents/downloadzip", "", {{"documentIds", ids}})->status, 401);
  const auto newtown =
      single_text("SELECT document_id FROM document_register WHERE project_id = ?1 LIMIT 1", kNewtown);
  ASSERT_FALSE(newtown.empty());
  EXPECT_EQ(raw("POST", "/api/documents/downloadzip", kJake, {{"documentIds", {ids[0], newtown}}})->status, 404);
  // The same two ids succeed for Sarah, so Jake's 404 comes from what he can reach and not from
  // the list.
  EXPECT_EQ(raw("POST", "/api/documents/downloadzip", kSarah, {{"documentIds", {ids[0], newtown}}})->status, 200);
}

TEST_F(DocumentsTest, PublicLinkServesOnlyItsDocumentsUntilItExpires) {
  const auto pdfs = current_pdfs(3);
  // Three are needed: two go on the link, and the third stays off it for the refusals further
  // down.
  ASSERT_EQ(pdfs.size(), 3u);
  const auto shared = pdfs[0]["id"].get<std::string>();
  const auto other = pdfs[2]["id"].get<std::string>();
  // Fourteen days is refused, while the otherwise similar request for seven days below is
  // accepted.
  EXPECT_EQ(send("POST", "/api/documents/public-link", kDaniel,
                 {{"documentIds", {shared}}, {"expirationDays", 14}, {"projectId", kTower},
                  {"organisationId", kHarbourside}})
                .status,
            400);
  const auto created = send("POST", "/api/documents/public-link", kDaniel,
                            {{"documentIds", {shared, pdfs[1]["id"]}}, {"expirationDays", 7}, {"projectId", kTower},
                             {"organisationId", kHarbourside}});
  ASSERT_EQ(created.status, 200) << created.body.dump();
  const auto token = created.body["data"]["token"].get<std::string>();
  EXPECT_EQ(token.size(), 64u);
  // Searching the digest column for the token as it was handed out must find nothing.
  EXPECT_TRUE(single_text("SELECT id FROM document_public_links WHERE token_digest = ?1", token).empty())
      << "the token itself is never stored";

  const auto page = send("GET", "/api/public/documents/" + token, "");
  ASSERT_EQ(page.status, 200) << page.body.dump();
  EXPECT_EQ(page.body["link"]["projectName"], "Macquarie Park Commercial Tower");
  EXPECT_EQ(page.body["documents"].size(), 2u);
  EXPECT_EQ(page.body["link"]["accessCount"], 1);
  // Every view of the page counts, the one being answered included: the first returned 1 and this
  // one returns 2.
  EXPECT_EQ(send("GET", "/api/public/documents/" + token, "").body["link"]["accessCount"], 2);

  // The caller has no session, so the token alone has to open the file.
  const auto download = raw("GET", "/api/files/download?documentId=" + shared + "&token=" + token, "");
  ASSERT_EQ(download->status, 200);
  EXPECT_GT(pdf_pages(download->body), 0);
  const auto zip = raw("POST", "/api/documents/downloadzip", "", {{"documentIds", {shared}}, {"token", token}});
  ASSERT_EQ(zip->status, 200);
  // The link holds two documents but only one was asked for, so the archive has a single entry.
  EXPECT_EQ(zip_names(zip->body).size(), 1u);

  // A document of the project that the link does not hold, with the link's token: refused, even beside one it
  // holds.
  EXPECT_EQ(raw("GET", "/api/files/download?documentId=" + other + "&token=" + token, "")->status, 404);
  EXPECT_EQ(raw("POST", "/api/documents/downloadzip", "", {{"documentIds", {shared, other}}, {"token", token}})->status,
            404);
  // A token of the usual 64 characters that belongs to no link is a plain 404, unlike the 410 of
  // an expired one.
  EXPECT_EQ(raw("GET", "/api/public/documents/" + std::string(64, 'a'), "")->status, 404);

  // The demonstration link is live for thirty days.
  const auto demo_link = send("GET", "/api/public/documents/" + std::string(kDemoPublicLinkToken), "");
  EXPECT_EQ(demo_link.status, 200);
  EXPECT_EQ(demo_link.body["documents"].size(), 3u);

  // Moves the end of every link into the past, so the test does not have to wait. The
  // demonstration link expires too, which is why this comes after the checks on it.
  database().run("UPDATE document_public_links SET expires_at = '2020-01-01T00:00:00Z'");
  // The page, the single download and the archive each have to notice the expiry, so all three are
  // asked.
  EXPECT_EQ(raw("GET", "/api/public/documents/" + token, "")->status, 410);
  EXPECT_EQ(raw("GET", "/api/files/download?documentId=" + shared + "&token=" + token, "")->status, 410);
  EXPECT_EQ(raw("POST", "/api/documents/downloadzip", "", {{"documentIds", {shared}}, {"token", token}})->status, 410);

}

TEST_F(DocumentsTest, DeleteRemovesFileAndEntryTogetherButNeverAMailedDocument) {
  const auto rows = current_pdfs(2);
  ASSERT_EQ(rows.size(), 2u);
  const auto mailed = rows[0]["id"].get<std::string>();
  const auto plain = rows[1]["id"].get<std::string>();
  // The mail link is written straight into the table, since only its presence matters for the
  // refusal.
  database().run("INSERT INTO document_mail_items (document_id, mail_item_id) VALUES (?1, 'mail-1')", mailed);

  const auto refused = send("DELETE", "/api/documents/" + mailed, kDaniel);
  EXPECT_EQ(refused.status, 409);
  EXPECT_TRUE(refused.body["message"].is_string());
  // The refused deletion must leave the entry in place, not merely answer with an error.
  EXPECT_FALSE(single_text("SELECT document_id FROM document_register WHERE document_id = ?1", mailed).empty());

  // The key has to be read before the deletion, because the row that holds it is removed along
  // with the document.
  const auto key = single_text("SELECT key FROM stored_documents WHERE id = ?1", plain);
  const auto file = options_.data_dir / "objects" / key;
  ASSERT_TRUE(fs::exists(file));
  // Jake (a subcontractor) may not delete documents.
  EXPECT_EQ(send("DELETE", "/api/documents/" + plain, kJake).status, 403);
  const auto deleted = send("DELETE", "/api/documents/" + plain, kDaniel);
  ASSERT_EQ(deleted.status, 200) << deleted.body.dump();
  // The entry, the document record, the object record and the file on disk are checked one by one,
  // since any of them could be left behind alone.
  EXPECT_TRUE(single_text("SELECT document_id FROM document_register WHERE document_id = ?1", plain).empty());
  EXPECT_TRUE(single_text("SELECT id FROM stored_documents WHERE id = ?1", plain).empty());
  EXPECT_TRUE(single_text("SELECT key FROM stored_objects WHERE key = ?1", key).empty());
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(send("GET", "/api/documents/" + plain, kDaniel).status, 404);
}

TEST_F(DocumentsTest, MarkObsoleteHidesTheDocumentFromTheCurrentList) {
  // Copies the sixth row out of the answer, so its id and number remain available once the
  // register has been read again.
  const auto row = register_data()["documents"]["data"][5];
  const auto answer = send("POST", "/api/documents/mark-obsolete", kDaniel, {{"documentIds", {row["id"]}}});
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body["message"], "1 document marked as obsolete");
  const auto after = register_data();
  EXPECT_TRUE(row_of(after["documents"]["data"], row["documentNumber"]).is_null());
  // Starts as false, so an entry that had vanished from the whole list would fail just like one
  // not marked obsolete.
  bool listed = false;
  for (const auto& entry : after["documents"]["allDocuments"]) {
    if (entry["id"] == row["id"]) listed = entry["obsolete"] == 1;
  }
  EXPECT_TRUE(listed);
}

// Saving metadata takes list entries and author organisations only from the document's own project, and
// refuses a date that is not one; a refused save changes nothing.
TEST_F(DocumentsTest, SaveTakesOnlyTheProjectsOwnChoices) {
  const auto row = register_data()["documents"]["data"][7];
  const auto id = row["id"].get<std::string>();
  // This may be empty if no other organisation has types of its own; the case below then uses an
  // id that does not exist, which must be refused as well.
  const auto foreign_type = single_text(
      "SELECT id FROM tool_template_entries WHERE list = 'document_types' AND organisation_id <> ?1 LIMIT 1",
      kHarbourside);
  const auto own_type =
      single_text("SELECT id FROM tool_template_entries WHERE list = 'document_types' AND organisation_id = ?1 "
                  "AND name = 'Report'",
                  kHarbourside);
  ASSERT_FALSE(own_type.empty());
  // A complete and valid save. Each case below changes one field of it, so a refusal can be put
  // down to that field.
  const json base = {{"id", id},           {"documentNumber", row["documentNumber"]},
                     {"title", "Renamed"}, {"revision", row["revision"]},
                     {"typeId", own_type}, {"statusId", row["statusId"]},
                     {"disciplineId", row["disciplineId"]}, {"notes", "Checked"},
                     {"authorOrganisationId", kKestrel}, {"revisionDate", "2026-05-04"}};
  struct Case {
    const char* what;
    json change;
  };
  // The values are chosen to look right: the type used as a status does exist in this
  // organisation, but in another list, and 2026-02-30 has the form of a date though February has
  // no such day.
  const std::vector<Case> refused = {
      {"another organisation's type", {{"typeId", foreign_type.empty() ? "missing" : foreign_type}}},
      {"a status that is a type", {{"statusId", own_type}}},
      {"an organisation outside the project", {{"authorOrganisationId", "00000000-0000-0000-0000-000000000000"}}},
      {"a date that does not exist", {{"revisionDate", "2026-02-30"}}},
      {"no number for a registered document", {{"documentNumber", ""}}},
  };
  for (const auto& c : refused) {
    auto body = base;
    // `update` overwrites the keys named in the change and leaves the rest of the copy as it was.
    body.update(c.change);
    EXPECT_EQ(send("POST", "/api/documents/register", kDaniel, body).status, 400) << c.what;
  }
  // The register calls the title `documentName`. It is still the old one, so none of the refused
  // saves wrote "Renamed".
  EXPECT_EQ(send("GET", "/api/documents/" + id, kDaniel).body["data"]["title"], row["documentName"]);

  // The unchanged base is accepted, which shows that the refusals above came from the changed
  // fields.
  ASSERT_EQ(send("POST", "/api/documents/register", kDaniel, base).status, 200);
  const auto saved = send("GET", "/api/documents/" + id, kDaniel).body["data"];
  EXPECT_EQ(saved["title"], "Renamed");
  EXPECT_EQ(saved["type"], "Report");
  EXPECT_EQ(saved["authorOrganisationId"], kKestrel);
  // The bare date that was sent is kept as midnight UTC of the same day.
  EXPECT_EQ(saved["revisionDate"], "2026-05-04T00:00:00.000Z");
}

// Calls the cleaning function directly, so a plain TEST is enough and no service is started.
TEST(DocumentDownloadNames, AreCleanedForTheHeader) {
  struct Case {
    std::string name, cleaned;
  };
  // Quotes, backslashes, slashes, semicolons, colons and line breaks each become a dash, so "\r\n"
  // gives two; left in, a line break could start a new header and a quote could end the file name
  // early. Dots and dashes at the front are dropped, which takes "../../etc/passwd" to
  // "etc-passwd". A name with nothing left, such as "...", falls back to the second argument.
  // Accented letters and '=' pass unchanged.
  const std::vector<Case> cases = {
      {"Plan A.pdf", "Plan A.pdf"},
      {"a\"b\\c/d.pdf", "a-b-c-d.pdf"},
      {"evil\r\nSet-Cookie: x.pdf", "evil--Set-Cookie- x.pdf"},
      {"../../etc/passwd", "etc-passwd"},
      {"name;filename=other.exe", "name-filename=other.exe"},
      {"", "document"},
      {"...", "document"},
      {"Façade détail.pdf", "Façade détail.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(tools::documents::clean_download_name(c.name, "document"), c.cleaned) << c.name;
}

}  // namespace
}  // namespace mavoli::service
