// Markups and their comments over HTTPS with the demonstration data: who may change what, what is refused,
// how markups stay within their document and project, the project-wide search, documents by number, a
// number's revisions, the view page's data and the markups a new revision takes over.

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/stored_documents.hpp"
#include "core/stored_objects.hpp"
#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;
using namespace testing::demo;
namespace fs = std::filesystem;

class AnnotationsTest : public testing::DemoServiceTest {
 protected:
  // The id of each entry of a seeded number in the tower, oldest first.
  std::vector<std::string> entries_of(const std::string& number, const std::string& project = kTower) {
    // Entries made at the same moment share a created_at, and rowid then keeps them in the order
    // they were inserted. The order matters because callers take front() as the oldest revision
    // and back() as the current one.
    auto db = database();
    return db.rows("SELECT document_id FROM document_register WHERE project_id = ?1 AND document_number = ?2 "
                   "ORDER BY created_at, rowid",
                   [](Statement& row) { return row.text(0); }, project, number);
  }
  // The number must exist in the tower: back() on an empty list is undefined behaviour.
  std::string current(const std::string& number) { return entries_of(number).back(); }

  std::string markups_of(const std::string& document) { return "/api/documents/" + document + "/annotations"; }

  // Makes a markup that is expected to succeed and returns it as the service answered it. ASSERT_
  // macros work only in functions returning void, so a refusal is reported with EXPECT_.
  json create(const std::string& email, const std::string& document, const json& body) {
    const auto answer = send("POST", markups_of(document), email, body);
    EXPECT_EQ(answer.status, 200) << answer.body.dump().substr(0, 300);
    return answer.body["data"];
  }

  std::int64_t count(const std::string& sql) {
    auto db = database();
    return db.single_integer(sql).value_or(-1);
  }

  // The query goes into the URL as given, so callers percent-encode it themselves. Searches that
  // should be refused are sent directly, because this helper expects 200.
  json search(const std::string& email, const std::string& query) {
    const auto answer = send(
        "GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/annotations/search?" + query, email);
    EXPECT_EQ(answer.status, 200) << query << " " << answer.body.dump().substr(0, 300);
    return answer.body;
  }

  // A new object for each call, so a test can alter its copy freely. \"Check this\" is the content
  // that later checks look for to see whether a markup was changed.
  static json rectangle() {
    return {{"annotationType", "rectangle"},
            {"pageNumber", 1},
            {"annotationData", {{"x", 0.1}, {"y", 0.2}, {"width", 0.3}, {"height", 0.1}, {"strokeWeight", 2}}},
            {"content", "Check this"}};
  }

  // Puts a small PDF in place without an upload: first the file under objects/, then the row for
  // the stored object, then the document made from it. Returns the document's id, which is not yet
  // in the register. The name becomes part of the key, so two calls need different names.
  std::string stored_pdf(const std::string& name) {
    const auto key = "documents/test-" + name;
    const auto path = options_.data_dir / "objects" / key;
    fs::create_directories(path.parent_path());
    const std::string bytes = "%PDF-1.4\n%%EOF\n";
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // complete and closed before the database refers to it.
    std::ofstream(path, std::ios::binary) << bytes;
    auto db = database();
    StoredObject object{key, std::string(kHarbourside), std::string(kTower), std::string(kDanielId), bytes.size(),
                        "application/pdf"};
    record_stored_object(db, object);
    return record_stored_document(db, object, name).id;
  }
};

TEST_F(AnnotationsTest, AuthorsChangeTheirOwnMarkupsAndMembersResolveThem) {
  const auto sheet = current("A-101");
  // No colour, opacity or status is sent in the rectangle, so the checks on those three see what
  // the service fills in.
  const auto made = create(kDaniel, sheet, rectangle());
  EXPECT_EQ(made["documentId"], sheet);
  EXPECT_EQ(made["color"], "#4ECDC4") << "the kind's colour when none is given";
  EXPECT_EQ(made["opacity"], 100);
  EXPECT_EQ(made["status"], "active");
  EXPECT_EQ(made["replyCount"], 0);
  EXPECT_EQ(made["createdByUser"]["id"], kDanielId);
  EXPECT_EQ(made["createdByUser"]["organisation"]["id"], kHarbourside);
  EXPECT_EQ(made["annotationData"]["width"], 0.3);
  EXPECT_TRUE(made["canEdit"]);
  const auto one = markups_of(sheet) + "/" + made["id"].get<std::string>();

  // Jake, a subcontractor from another organisation, reads it but cannot change it.
  const auto listed = send("GET", markups_of(sheet), kJake);
  ASSERT_EQ(listed.status, 200);
  json seen;
  for (const auto& row : listed.body["data"]) {
    if (row["id"] == made["id"]) seen = row;
  }
  ASSERT_FALSE(seen.is_null());
  EXPECT_FALSE(seen["canEdit"]);

  // One request together with the state the markup must have after it, whether the request was
  // accepted or refused.
  struct Step {
    const char* who;
    const char* method;
    json body;
    int status;
    const char* content;  // the markup's content afterwards
    const char* state;    // and its status
  };
  // The steps build on each other and can't be reordered. Jake may not edit or delete Daniel's
  // markup but may resolve it, and it stays resolved through Daniel's edits until he reopens it.
  // The bodies with \"not kept\" pair a refused field with an acceptable one, so they show that a
  // refused edit is dropped as a whole.
  const std::vector<Step> steps = {
      {kJake, "PUT", {{"content", "mine now"}}, 403, "Check this", "active"},
      {kJake, "PATCH", {{"status", "resolved"}}, 200, "Check this", "resolved"},
      {kJake, "PATCH", {{"status", "closed"}}, 400, "Check this", "resolved"},
      {kDaniel, "PUT", {{"content", "Moved"}, {"opacity", 60.5}, {"color", "#112233"}}, 200, "Moved", "resolved"},
      {kDaniel, "PUT", {{"annotationType", "circle"}, {"content", "not kept"}}, 400, "Moved", "resolved"},
      {kDaniel, "PUT", {{"color", "blue"}, {"content", "not kept"}}, 400, "Moved", "resolved"},
      {kDaniel, "PATCH", {{"status", "active"}}, 200, "Moved", "active"},
      {kJake, "DELETE", nullptr, 403, "Moved", "active"},
      {kPriya, "DELETE", nullptr, 403, "Moved", "active"},
  };
  for (const auto& step : steps) {
    const auto answer = send(step.method, one, step.who, step.body);
    EXPECT_EQ(answer.status, step.status) << step.who << " " << step.method << " " << step.body.dump();
    // Read again through the list after each step, since the answer to the request wouldn't show
    // what was stored. The sheet has other markups, so rows with another id are skipped.
    const auto now = send("GET", markups_of(sheet), kDaniel).body["data"];
    for (const auto& row : now) {
      if (row["id"] != made["id"]) continue;
      EXPECT_EQ(row["content"], step.content) << step.method << " " << step.body.dump();
      EXPECT_EQ(row["status"], step.state) << step.method << " " << step.body.dump();
    }
  }
  // The opacity and colour come from the one accepted edit, so the later attempt with \"blue\" has
  // not replaced the colour. 60.5 also shows that fractions are kept.
  const auto changed = send("GET", markups_of(sheet), kDaniel).body["data"];
  for (const auto& row : changed) {
    if (row["id"] != made["id"]) continue;
    EXPECT_EQ(row["opacity"], 60.5);
    EXPECT_EQ(row["color"], "#112233");
  }

  // The author deletes; a project administrator deletes someone else's markup too.
  EXPECT_EQ(send("DELETE", one, kDaniel).status, 200);
  // The deleted markup can't be reached through its comments either.
  EXPECT_EQ(send("GET", one + "/replies", kDaniel).status, 404);
  // Daniel isn't the author of this one. He may delete it as an administrator of the project,
  // which is what Jake and Priya lacked above.
  const auto jakes = create(kJake, sheet, rectangle());
  EXPECT_EQ(send("DELETE", markups_of(sheet) + "/" + jakes["id"].get<std::string>(), kDaniel).status, 200);
}

TEST_F(AnnotationsTest, MalformedMarkupsAreRefusedAndNothingIsStored) {
  const auto sheet = current("A-101");
  const auto before = count("SELECT count(*) FROM document_annotations");
  // Gives a valid rectangle with one field changed, or with the field left out when the value is
  // null. Each case therefore has a single reason to be refused.
  const auto with = [](const char* field, json value) {
    auto body = rectangle();
    if (value.is_null()) body.erase(field);
    else body[field] = std::move(value);
    return body;
  };
  // One case names document A-102 in the body while the path names A-101. In the last one 1 << 20
  // makes a text of 1,048,576 characters, which puts the markup's data just over one mebibyte.
  const std::vector<std::pair<std::string, json>> cases = {
      {"unknown kind", with("annotationType", "scribble")},
      {"no kind", with("annotationType", nullptr)},
      {"page 0", with("pageNumber", 0)},
      {"page as text", with("pageNumber", "1")},
      {"data not an object", with("annotationData", json::array({1, 2}))},
      {"no data", with("annotationData", nullptr)},
      {"colour name", with("color", "red")},
      {"short colour", with("color", "#FFF")},
      {"opacity over 100", with("opacity", 150)},
      {"negative opacity", with("opacity", -1)},
      {"opacity as text", with("opacity", "50")},
      {"another document named", with("documentId", current("A-102"))},
      {"oversized data", with("annotationData", {{"points", std::string(1 << 20, 'x')}})},
  };
  for (const auto& [name, body] : cases) {
    EXPECT_EQ(send("POST", markups_of(sheet), kDaniel, body).status, 400) << name;
  }
  // Counts the whole table and not just this sheet, so a markup stored under another document,
  // such as A-102, would show up as well.
  EXPECT_EQ(count("SELECT count(*) FROM document_annotations"), before);
}

TEST_F(AnnotationsTest, MarkupsAreReachedOnlyThroughTheirOwnDocumentAndProject) {
  const auto sheet = current("A-101");
  const auto other = current("A-102");
  const auto made = create(kDaniel, sheet, rectangle());
  const auto id = made["id"].get<std::string>();
  const auto newtown = entries_of("HBC-2207-ARC-DWG-101", kNewtown);
  // The cases below take back() of this list, which needs at least one entry.
  ASSERT_FALSE(newtown.empty());

  struct Case {
    const char* method;
    std::string path;
    const char* who;
    json body;
    int status;
  };
  // The first four use the id of a real markup under the wrong document, and Daniel could change
  // it under the right one. The 404 therefore comes from the path and not from missing rights. In
  // the last case no user is given, which makes it a request without a session.
  const std::vector<Case> cases = {
      {"GET", markups_of(other) + "/" + id + "/replies", kDaniel, nullptr, 404},
      {"PUT", markups_of(other) + "/" + id, kDaniel, {{"content", "x"}}, 404},
      {"PATCH", markups_of(other) + "/" + id, kDaniel, {{"status", "resolved"}}, 404},
      {"DELETE", markups_of(other) + "/" + id, kDaniel, nullptr, 404},
      {"PUT", markups_of(sheet) + "/draft_k2j4h5", kDaniel, {{"content", "x"}}, 404},
      {"GET", markups_of("00000000-0000-0000-0000-000000000000"), kDaniel, nullptr, 404},
      // Jake is not on the Newtown project: its documents do not exist for him.
      {"GET", markups_of(newtown.back()), kJake, nullptr, 404},
      {"POST", markups_of(newtown.back()), kJake, rectangle(), 404},
      // Newtown is archived: read, but not marked up.
      {"GET", markups_of(newtown.back()), kDaniel, nullptr, 200},
      {"POST", markups_of(newtown.back()), kDaniel, rectangle(), 403},
      {"GET", markups_of(sheet), "", nullptr, 401},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send(c.method, c.path, c.who, c.body).status, c.status) << c.method << " " << c.path << " " << c.who;
  }
  // The edits sent through the other document have not reached the markup by its id alone.
  const auto unchanged = send("GET", markups_of(sheet), kDaniel).body["data"];
  for (const auto& row : unchanged) {
    if (row["id"] == id) EXPECT_EQ(row["content"], "Check this");
  }
}

TEST_F(AnnotationsTest, CommentsBelongToTheirAuthorsAndGoWithTheirMarkup) {
  const auto sheet = current("A-101");
  const auto made = create(kJake, sheet, rectangle());
  const auto replies = markups_of(sheet) + "/" + made["id"].get<std::string>() + "/replies";
  // Text in the form of a mention must come back exactly as it was sent, brackets and parentheses
  // included.
  const std::string mention = "@[Priya Sharma](person-1) can you check?";
  const auto first = send("POST", replies, kDaniel, {{"annotationId", made["id"]}, {"content", mention}});
  ASSERT_EQ(first.status, 200) << first.body.dump();
  EXPECT_EQ(first.body["data"]["content"], mention);
  EXPECT_EQ(first.body["data"]["createdByUser"]["id"], kDanielId);
  // The markup's id is left out here. It is optional in the body, but where it is given it must
  // match the path, as the refused \"another\" below shows.
  ASSERT_EQ(send("POST", replies, kJake, {{"content", "Done."}}).status, 200);

  // Blanks alone don't count as a comment.
  EXPECT_EQ(send("POST", replies, kDaniel, {{"content", "   "}}).status, 400);
  EXPECT_EQ(send("POST", replies, kDaniel, {{"annotationId", "another"}, {"content", "x"}}).status, 400);

  const auto listed = send("GET", replies, kPriya);
  ASSERT_EQ(listed.status, 200);
  // Two comments, so neither of the refused ones was stored.
  ASSERT_EQ(listed.body["data"].size(), 2u);
  EXPECT_EQ(listed.body["data"][0]["content"], mention) << "oldest first";
  EXPECT_FALSE(listed.body["data"][0]["canEdit"]);
  for (const auto& row : send("GET", markups_of(sheet), kDaniel).body["data"]) {
    if (row["id"] == made["id"]) EXPECT_EQ(row["replyCount"], 2);
  }

  const auto one = replies + "/" + first.body["data"]["id"].get<std::string>();
  // Jake made the markup, but the comment is Daniel's, and being the markup's author gives no
  // right to edit it.
  EXPECT_EQ(send("PUT", one, kJake, {{"content", "changed by someone else"}}).status, 403);
  EXPECT_EQ(send("DELETE", one, kPriya).status, 403);
  const auto edited = send("PUT", one, kDaniel, {{"content", "Edited"}});
  EXPECT_EQ(edited.status, 200);
  EXPECT_EQ(edited.body["data"]["content"], "Edited");
  EXPECT_EQ(send("DELETE", one, kDaniel).status, 200);
  // The comment left is Jake's \"Done.\", as only the first one was deleted.
  EXPECT_EQ(send("GET", replies, kDaniel).body["data"].size(), 1u);

  // Deleting the markup takes its comments with it.
  EXPECT_EQ(send("DELETE", markups_of(sheet) + "/" + made["id"].get<std::string>(), kJake).status, 200);
  // Counted in the table, because the comments' own path answers 404 once the markup is gone and
  // would hide rows left behind.
  EXPECT_EQ(count("SELECT count(*) FROM document_annotation_replies WHERE annotation_id = '" +
                  made["id"].get<std::string>() + "'"),
            0);
}

TEST_F(AnnotationsTest, SearchFiltersByScopeStatusKindAndText) {
  // Adds up the markups listed in a search answer and checks on the way that the counts the
  // service states, per document and overall, agree with the lists. Each search passed through it
  // is therefore checked for consistency too.
  const auto total_of = [](const json& answer) {
    std::size_t listed = 0, open = 0;
    for (const auto& document : answer["documents"]) {
      EXPECT_EQ(document["annotationCount"], document["annotations"].size());
      listed += document["annotations"].size();
      for (const auto& hit : document["annotations"]) open += hit["status"] == "active" ? 1 : 0;
      EXPECT_EQ(document["openCount"], [&] {
        std::size_t n = 0;
        for (const auto& hit : document["annotations"]) n += hit["status"] == "active" ? 1 : 0;
        return n;
      }());
    }
    EXPECT_EQ(answer["totalAnnotations"], listed);
    return listed;
  };
  const auto all = search(kDaniel, "scope=all&status=all");
  const auto everything = total_of(all);
  // Makes sure there is enough seeded data for the filters to have something to leave out.
  ASSERT_GT(everything, 10u);

  const auto mine = search(kJake, "scope=mine&status=all");
  for (const auto& document : mine["documents"]) {
    for (const auto& hit : document["annotations"]) EXPECT_EQ(hit["createdByUser"]["id"], kJakeId);
  }
  const std::set<std::string> jakes_kinds(mine["availableTypes"].begin(), mine["availableTypes"].end());
  // These are the kinds of Jake's seeded markups, so the kinds offered follow the scope. The check
  // further down shows that they don't follow the chosen kind.
  EXPECT_EQ(jakes_kinds, (std::set<std::string>{"count", "ink", "text"}));

  const auto resolved = search(kDaniel, "status=resolved");
  EXPECT_EQ(total_of(resolved), 2u);
  const auto open = search(kDaniel, "status=open");
  // Open and resolved together make up the full number, so no markup falls outside both. These two
  // searches leave out the scope, and the sum matches scope=all, which shows that this is the
  // default.
  EXPECT_EQ(total_of(open) + 2, everything);

  const auto counts = search(kDaniel, "type=count");
  EXPECT_EQ(total_of(counts), 3u);
  EXPECT_GT(counts["availableTypes"].size(), 5u) << "the kinds offered ignore the kind chosen";

  const auto text = search(kDaniel, "q=DOOR%20SWING");
  // %20 is an encoded blank, so the words are searched for together. Only one markup in the
  // project has them.
  ASSERT_EQ(total_of(text), 1u);
  EXPECT_EQ(text["documents"][0]["documentNumber"], "A-101");
  EXPECT_EQ(text["documents"][0]["annotations"][0]["annotationType"], "cloud");

  // A quote or a percent sign in the text is looked for as it stands.
  EXPECT_EQ(total_of(search(kDaniel, "q=%25")), 0u);
  // Decoded, the text is ' OR 1=1. Taken as part of the SQL it would match everything, so 0 hits
  // shows it was handled as plain text.
  EXPECT_EQ(total_of(search(kDaniel, "q=%27%20OR%201%3D1")), 0u);

  // An unknown value is refused with 400, so a mistyped filter isn't mistaken for a search without
  // results.
  for (const auto* bad : {"scope=everyone", "status=closed", "type=scribble"}) {
    EXPECT_EQ(send("GET", std::string("/api/project/") + kHarbourside + "/" + kTower + "/annotations/search?" + bad,
                   kDaniel)
                  .status,
              400)
        << bad;
  }
}

TEST_F(AnnotationsTest, DocumentNumbersAreFoundOnlyInTheProjectAtTheirCurrentRevision) {
  const auto newtown_number = std::string("HBC-2207-ARC-DWG-101");
  ASSERT_FALSE(entries_of(newtown_number, kNewtown).empty());
  // Six numbers are sent and two come back. Z-999 is not in the register, the Newtown number
  // belongs to another project, one is empty and A-101 is named twice. Daniel can read Newtown, so
  // its number is left out because of the project asked for and not because of his rights.
  const auto found = send("POST", "/api/documents/find-by-number", kDaniel,
                          {{"projectId", kTower},
                           {"documentNumbers", {"A-101", "S-201", "Z-999", newtown_number, "", "A-101"}}});
  ASSERT_EQ(found.status, 200) << found.body.dump();
  const auto& results = found.body["results"];
  EXPECT_EQ(results.size(), 2u) << results.dump();
  EXPECT_EQ(results["A-101"]["id"], current("A-101")) << "the newest revision";
  EXPECT_EQ(results["A-101"]["revision"], "B");
  EXPECT_EQ(results["S-201"]["id"], current("S-201"));

  // 501 numbers in one request are too many. They are well-formed text, so the count is the reason
  // for the refusal, unlike the next request, which sends integers.
  json many = json::array();
  for (int i = 0; i < 501; ++i) many.push_back("A-" + std::to_string(i));
  EXPECT_EQ(send("POST", "/api/documents/find-by-number", kDaniel, {{"projectId", kTower}, {"documentNumbers", many}})
                .status,
            400);
  EXPECT_EQ(send("POST", "/api/documents/find-by-number", kDaniel,
                 {{"projectId", kTower}, {"documentNumbers", {1, 2}}})
                .status,
            400);
}

TEST_F(AnnotationsTest, RevisionsAndProjectPdfsListCurrentEntries) {
  const auto revisions = send("GET", std::string("/api/documents/project-documents/revisions?projectId=") + kTower +
                                         "&documentNumber=A-101",
                              kJake);
  ASSERT_EQ(revisions.status, 200);
  const auto& list = revisions.body["data"];
  // Newest first, with only the first one marked as current.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["revision"], "B");
  EXPECT_TRUE(list[0]["isCurrent"]);
  EXPECT_EQ(list[1]["revision"], "A");
  EXPECT_FALSE(list[1]["isCurrent"]);

  const auto pdfs = send("GET", std::string("/api/documents/project-documents?projectId=") + kTower, kDaniel);
  ASSERT_EQ(pdfs.status, 200);
  // Collects the numbers over all disciplines, so a number listed twice is noticed even when its
  // entries are in different groups. insert reports false in second for a number already there.
  std::set<std::string> numbers;
  std::size_t a101 = 0;
  for (const auto& [discipline, documents] : pdfs.body["data"].items()) {
    for (const auto& document : documents) {
      EXPECT_EQ(document["contentType"], "application/pdf") << document["fileName"];
      EXPECT_TRUE(numbers.insert(document["documentNumber"].get<std::string>()).second) << "one entry per number";
      if (document["documentNumber"] == "A-101") {
        ++a101;
        EXPECT_EQ(document["id"], current("A-101"));
        EXPECT_EQ(discipline, "Architecture");
      }
    }
  }
  EXPECT_EQ(a101, 1u);
  // The obsolete numbers are read from the register itself, because the list under test should not
  // contain them.
  auto db = database();
  const auto obsolete = db.rows("SELECT document_number FROM document_register WHERE project_id = ?1 AND obsolete = 1",
                                [](Statement& row) { return row.text(0); }, std::string(kTower));
  // With no obsolete entry in the data the loop below would check nothing and still pass.
  ASSERT_FALSE(obsolete.empty());
  for (const auto& number : obsolete) EXPECT_FALSE(numbers.contains(number)) << number;
}

TEST_F(AnnotationsTest, ViewPageAnswersTheAskedDocumentsInOrder) {
  const auto old_revision = entries_of("A-101").front();
  const auto newtown = entries_of("HBC-2207-ARC-DWG-101", kNewtown).back();
  const auto path = std::string("/api/project/") + kHarbourside + "/" + kTower + "/documents/view?ids=";
  // Four ids are asked for: a current sheet, an older revision, a document of a project Jake isn't
  // on, and an id that doesn't exist. The first two come back in the order asked, even though the
  // second is not current.
  const auto page = send("GET", path + current("S-201") + "," + old_revision + "," + newtown + ",nothing", kJake);
  ASSERT_EQ(page.status, 200) << page.body.dump().substr(0, 300);
  const auto& documents = page.body["documents"];
  ASSERT_EQ(documents.size(), 2u);
  EXPECT_EQ(documents[0]["documentNumber"], "S-201");
  EXPECT_TRUE(documents[0]["isCurrent"]);
  EXPECT_EQ(documents[1]["id"], old_revision);
  EXPECT_FALSE(documents[1]["isCurrent"]);
  EXPECT_EQ(documents[1]["revisions"].size(), 2u);
  // The Newtown document is reported just like the id that doesn't exist, so the answer doesn't
  // reveal that it is there.
  EXPECT_EQ(page.body["missingIds"], json({newtown, "nothing"}));
  EXPECT_TRUE(page.body["canAnnotate"]);

  std::string many;
  // 21 ids in one request are refused, with the count as the limit being tested.
  for (int i = 0; i < 21; ++i) many += "id" + std::to_string(i) + ",";
  EXPECT_EQ(send("GET", path + many, kDaniel).status, 400);
}

TEST_F(AnnotationsTest, ANewRevisionTakesOverOpenReviewMarkupsPointingAtTheirOrigin) {
  const auto revision_b = current("A-101");
  const auto before = send("GET", markups_of(revision_b), kDaniel).body["data"];
  // A multiset, because a sheet can have several markups of one kind and each of them must be
  // carried over.
  std::multiset<std::string> expected;
  for (const auto& row : before) {
    const auto kind = row["annotationType"].get<std::string>();
    // Works out what the new revision should receive: open markups, without measurements and
    // counts. Resolved ones stay behind on the old revision.
    if (row["status"] == "active" && kind != "measurement" && kind != "count") expected.insert(kind);
  }
  ASSERT_FALSE(expected.empty());

  // Stores a file and registers it as a further revision of A-101. Registering is the step that
  // carries the markups over, so the caller's snapshot of the previous revision has to be taken
  // before this.
  const auto register_revision = [&](const std::string& file, const std::string& revision) {
    const auto id = stored_pdf(file);
    const auto made = send("POST", "/api/documents/register/create", kDaniel,
                           {{"documentId", id}, {"documentNumber", "A-101"}, {"title", "Ground Floor Plan"},
                            {"revision", revision}});
    EXPECT_EQ(made.status, 200) << made.body.dump();
    return id;
  };
  // The markups are carried from revision B, so each copy must name B's document and label as its
  // source.
  const auto revision_c = register_revision("A-101_RevC.pdf", "C");
  const auto carried = send("GET", markups_of(revision_c), kDaniel).body["data"];
  std::multiset<std::string> kinds;
  for (const auto& row : carried) {
    kinds.insert(row["annotationType"].get<std::string>());
    EXPECT_EQ(row["sourceRevisionDocumentId"], revision_b);
    EXPECT_EQ(row["sourceRevisionLabel"], "B");
    EXPECT_EQ(row["status"], "active");
    EXPECT_EQ(row["replyCount"], 0) << "comments stay on the revision they were made on";
  }
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(send("GET", markups_of(revision_b), kDaniel).body["data"].size(), before.size()) << "originals stay";

  // Carried again, a markup still names the revision it was first drawn on.
  const auto revision_d = register_revision("A-101_RevD.pdf", "D");
  const auto again = send("GET", markups_of(revision_d), kDaniel).body["data"];
  // Revision D receives its copies from C and gets the same number of them, yet their label is
  // still B. The origin is passed on and not replaced at each step.
  EXPECT_EQ(again.size(), carried.size());
  for (const auto& row : again) EXPECT_EQ(row["sourceRevisionLabel"], "B");
}

}  // namespace
}  // namespace mavoli::service

namespace mavoli::service {
namespace {

// Reads one entry of a zip archive held in memory and returns its uncompressed text. The result is
// empty when the bytes are no archive or the entry isn't in it.
std::string unzipped(const std::string& bytes, const char* name) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It still belongs to bytes, which has to outlive the
  // archive opened on it.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (archive == nullptr) return "";
  std::string text;
  zip_stat_t stat;
  // The entry's uncompressed size is needed first, so that the string has room for the whole text
  // before it is read.
  if (zip_stat(archive, name, 0, &stat) == 0) {
    if (zip_file_t* file = zip_fopen(archive, name, 0)) {
      text.resize(stat.size);
      zip_fread(file, text.data(), stat.size);
      zip_fclose(file);
    }
  }
  // Closing the archive also releases the source, which it took over when it was opened, so the
  // source needs no separate call.
  zip_close(archive);
  return text;
}

TEST_F(AnnotationsTest, ViewerBenchDataIsMadeAsRegisterDocuments) {
  const auto made = send("POST", "/api/dev/documents/viewer-bench-seed", kDaniel,
                         {{"organisationId", kHarbourside}, {"projectId", kTower}, {"pages", 3}, {"markups", 40}});
  ASSERT_EQ(made.status, 200) << made.body.dump();
  const auto set = made.body["drawingSet"].get<std::string>();
  // The page count is read through the ordinary document path, so the generated set must be a
  // document like any other and have the three pages asked for.
  EXPECT_EQ(send("GET", "/api/documents/" + set + "/pagecount", kDaniel).body["data"]["pageCount"], 3);
  const auto file = testing::call(*running_, "GET", "/api/documents/" + set + "/download", cookie_of(kDaniel));
  ASSERT_TRUE(file);
  // Three pages with 410 x 410 pixels of 3 bytes come to 1,512,900 bytes, and nine tenths of that
  // is 1,361,610. A file below this would mean that the images had been compressed or left out.
  EXPECT_GT(file->body.size(), 3u * 410 * 410 * 3 * 9 / 10) << "each page carries its incompressible raster";

  const auto workbook =
      testing::call(*running_, "GET", "/api/documents/" + made.body["spreadsheet"].get<std::string>() + "/download",
                    cookie_of(kDaniel));
  ASSERT_TRUE(workbook);
  const auto sheet = unzipped(workbook->body, "xl/worksheets/sheet1.xml");
  // Columns run from A to Z and on from AA, so AX is 26 + 24 = 50. The cell AX5000 is thus the
  // last one, and no reference to column AY may appear.
  EXPECT_NE(sheet.find("<c r=\"AX5000\">"), std::string::npos) << "50 columns, 5,000 rows";
  EXPECT_EQ(sheet.find("r=\"AY"), std::string::npos);

  const auto markups = send("GET", markups_of(made.body["markupSheet"].get<std::string>()), kDaniel);
  // Matches the 40 markups requested, so the number in the request is followed exactly.
  EXPECT_EQ(markups.body["data"].size(), 40u);
  // Zero pages is refused with 400, so no empty drawing set is made.
  EXPECT_EQ(send("POST", "/api/dev/documents/viewer-bench-seed", kDaniel,
                 {{"organisationId", kHarbourside}, {"projectId", kTower}, {"pages", 0}})
                .status,
            400);
}

}  // namespace
}  // namespace mavoli::service
