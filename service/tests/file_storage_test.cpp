// Files stored through /api/files: the client's keys are checked, each file becomes a stored document, large
// files arrive in signed parts that are joined on disk, personal documents go through a signed address of
// their own, and deleting takes bytes and records together.

#include <gtest/gtest.h>

#include <fstream>

#include "core/stored_documents.hpp"
#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing::demo;

// Names the project together with its owning organisation, because the service answers 400 to a
// project given alone.
std::string tower_query() {
  return std::string("organisationId=") + kHarbourside + "&projectId=" + kTower;
}

// The path and query of an address the service handed out (its origin is the service's own).
std::string path_of(const std::string& url) {
  const auto start = url.find('/', std::string("https://").size());
  return url.substr(start);
}

std::string read_all(const fs::path& path) {
  // Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an
  // empty string, so comparing with non-empty content also proves that the file exists.
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class FileStorageTest : public testing::DemoServiceTest {
 protected:
  // Holds the answer both parsed and raw, since downloads are compared byte for byte and are not
  // JSON.
  struct Reply {
    int status = 0;
    json body;
    httplib::Headers headers;
    std::string raw;
  };
  static Reply reply_of(const httplib::Result& result) {
    // A result without a response must not be dereferenced. The exception fails the running test
    // instead.
    if (!result) throw std::runtime_error("no answer");
    // The last argument turns parse exceptions off, so a body that is not JSON becomes a discarded
    // value and the status and raw text can still be checked.
    return {result->status, json::parse(result->body, nullptr, false), result->headers, result->body};
  }

  // The key and scope go into the query as given, with no escaping here, so callers pass them
  // ready for a URL; the "%2Fetc%2Fpasswd" case depends on this. The file name travels separately
  // in the form, which lets it hold characters the key may not. An empty scope stores the file
  // under the caller alone.
  Reply store(const std::string& who, const std::string& key, const std::string& scope, const std::string& bytes,
              const std::string& file_name = "file.bin") {
    const httplib::MultipartFormDataItems form{{"file", bytes, file_name, "application/pdf"}};
    return reply_of(running_->client()->Post(
        "/api/files/storage?key=" + key + "&contentType=application%2Fpdf" + (scope.empty() ? "" : "&" + scope),
        httplib::Headers{{"Cookie", cookie_of(who)}}, form));
  }
  Reply get(const std::string& who, const std::string& path) {
    return reply_of(running_->client()->Get(path, httplib::Headers{{"Cookie", cookie_of(who)}}));
  }
  // Sends no cookie: what lets the bytes in is the signature in the address.
  Reply put(const std::string& path, const std::string& bytes) {
    return reply_of(running_->client()->Put(path, bytes, "application/octet-stream"));
  }
  // Where the bytes of a key lie on disk, so that tests can look behind the HTTP answers.
  fs::path object_file(const std::string& key) const { return options_.data_dir / "objects" / key; }
  // Working folder inside the store: parts of open uploads lie under multipart/<upload id>, and
  // files being deleted are looked for here too.
  fs::path incoming() const { return options_.data_dir / "objects" / ".incoming"; }

  // Announces a parted upload and returns the answer's body whatever the status, so refusals can
  // be inspected as well. The owner's fields are merged into the request, and a status other than
  // the expected one is reported without stopping the test.
  json start(const std::string& who, const std::string& key, std::int64_t size, std::int64_t parts, int expected = 200,
             const json& owner = {{"organisationId", kHarbourside}, {"projectId", kTower}}) {
    json body = {{"key", key}, {"contentType", "application/pdf"}, {"fileSize", size}, {"partCount", parts}};
    body.update(owner);
    const auto answer = send("POST", "/api/files/presigned-multipart-url", who, body);
    EXPECT_EQ(answer.status, expected) << answer.body.dump();
    return answer.body;
  }
};

TEST_F(FileStorageTest, AStoredFileIsADocumentReadByTheProjectAndDeletedWhole) {
  const std::string key = "documents/Abc123-Site-Plan-3-(rev-A).pdf";
  const auto stored = store(kJake, key, tower_query(), "%PDF-1.7 plan", "Site Plan #3 (rev A).pdf");
  ASSERT_EQ(stored.status, 200) << stored.raw;
  EXPECT_EQ(stored.body["key"], key);
  EXPECT_EQ(stored.body["fileName"], "Site Plan #3 (rev A).pdf");
  // "%PDF-1.7 plan" is 8 + 1 + 4 = 13 bytes.
  EXPECT_EQ(stored.body["fileSize"], 13);
  EXPECT_EQ(stored.body["projectId"], kTower);
  const std::string document_id = stored.body["documentId"];
  EXPECT_EQ(single_text("SELECT key FROM stored_documents WHERE id = ?1", document_id), key);

  const auto download = get(kPriya, "/api/files/storage/" + key + "?download=true");
  ASSERT_EQ(download.status, 200);
  EXPECT_EQ(download.raw, "%PDF-1.7 plan");
  const auto disposition = download.headers.find("Content-Disposition")->second;
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test. It leaves room for further parameters after the plain file name.
  EXPECT_EQ(disposition.rfind("attachment; filename=\"Site Plan #3 (rev A).pdf\"", 0), 0u) << disposition;
  EXPECT_EQ(get(kPriya, "/api/files/storage/" + key + "?preview=true")
                .headers.find("Content-Disposition")->second.rfind("inline", 0),
            0u);
  EXPECT_EQ(get(kLiam, "/api/files/" + key).status, 200);

  // Someone else's own file reads as missing, and only who stored a file (or an administrator) deletes it.
  ASSERT_EQ(store(kJake, "mail-attachments/jakes-own.pdf", "", "mine").status, 200);
  EXPECT_EQ(get(kJake, "/api/files/mail-attachments/jakes-own.pdf").status, 200);
  // The answer is 404 and not 403, so that Priya does not learn that the file exists. For the
  // project's document below she gets 403 on deletion, as she may read it anyway.
  EXPECT_EQ(get(kPriya, "/api/files/mail-attachments/jakes-own.pdf").status, 404);
  EXPECT_EQ(send("DELETE", "/api/files/storage?key=mail-attachments/jakes-own.pdf", kPriya).status, 404);
  EXPECT_EQ(send("DELETE", "/api/files/storage?key=" + key, kPriya).status, 403);

  EXPECT_EQ(send("DELETE", "/api/files/storage?key=" + key, kJake).status, 200);
  // Deletion has to clear three places: the document's row, the object's row and the bytes on
  // disk. Leaving one behind would give a dangling record or an orphaned file.
  EXPECT_EQ(single_text("SELECT count(*) FROM stored_documents WHERE id = ?1", document_id), "0");
  EXPECT_EQ(single_text("SELECT count(*) FROM stored_objects WHERE key = ?1", key), "0");
  EXPECT_FALSE(fs::exists(object_file(key)));
  EXPECT_EQ(get(kPriya, "/api/files/storage/" + key).status, 404);
}

TEST_F(FileStorageTest, KeysMustFitTheOperationAndTheCallerAndAreStoredOnce) {
  ASSERT_EQ(store(kJake, "documents/taken.pdf", tower_query(), "first").status, 200);
  // Taken after the one successful upload, so the comparison at the end shows that none of the
  // refused requests changed a row.
  const auto before = dump_without_sessions();
  // Keys and scopes that are malformed in themselves get 400, well-formed ones this caller may not
  // use get 403, and a key already in use gets 409. Two dots are refused even inside a name, as in
  // "a..b.pdf".
  const struct {
    const char* who;
    std::string key;
    std::string scope;
    int status;
  } cases[] = {
      {kJake, "documents/taken.pdf", tower_query(), 409},                        // never over an existing file
      {kJake, "documents/../taken.pdf", tower_query(), 400},
      {kJake, "documents/a..b.pdf", tower_query(), 400},
      {kJake, "%2Fetc%2Fpasswd", tower_query(), 400},                             // absolute
      {kJake, "loose.pdf", tower_query(), 400},                                   // no folder
      {kJake, std::string("personal-documents/") + kJakeId + "/x.pdf", "", 403},  // only through its own address
      {kJake, std::string("users/") + kJakeId + "/x.pdf", "", 403},
      {kSarah, std::string("organisations/") + kHarbourside + "/logo.png", std::string("organisationId=") + kHarbourside, 403},
      {kJake, "documents/x.pdf", std::string("organisationId=") + kHarbourside, 403},  // not a member
      {kJake, "documents/x.pdf", std::string("projectId=") + kTower, 400},             // project without its owner
      {kDaniel, "documents/x.pdf", std::string("organisationId=") + kHarbourside + "&projectId=" + kNewtown, 403},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store(c.who, c.key, c.scope, "bytes").status, c.status) << c.key << " " << c.scope;
  }
  EXPECT_EQ(dump_without_sessions(), before);
  // The 409 must also leave the bytes alone, which the database dump cannot show.
  EXPECT_EQ(read_all(object_file("documents/taken.pdf")), "first");
}

// Follows one upload from start to finish: announce 10 bytes in 3 parts, send the parts to their
// signed addresses, then complete with the ETags they returned. The refused attempts in between
// must leave the upload usable, because the same upload is completed successfully afterwards.
TEST_F(FileStorageTest, APartedUploadIsJoinedOnDiskFromSignedPartsWithTheirETags) {
  const auto started = start(kJake, "documents/big-model.ifc", 10, 3);
  const std::string upload_id = started["uploadId"];
  ASSERT_EQ(started["parts"].size(), 3u);
  std::vector<std::string> paths;
  for (const auto& part : started["parts"]) {
    const std::string url = part["presignedUrl"];
    EXPECT_EQ(url.rfind("https://localhost:", 0), 0u) << url;
    paths.push_back(path_of(url));
  }

  // A part address is bound to its upload, key and part: any change to it is refused.
  const auto tampered = [&](std::string path, const std::string& from, const std::string& to) {
    return path.replace(path.find(from), from.size(), to);
  };
  // The signature comes last in the address, so its final character is swapped for one that is
  // sure to differ: a 0 becomes 1, anything else becomes 0.
  const std::string signature_end = paths[0].substr(paths[0].size() - 1);
  // In order: another part number, a later expiry (a 9 put before the digits, so 1700 would become
  // 91700), a changed signature, another upload and no signature at all.
  const std::vector<std::string> refused = {
      tampered(paths[0], "partNumber=1", "partNumber=2"),
      tampered(paths[0], "expires=", "expires=9"),
      paths[0].substr(0, paths[0].size() - 1) + (signature_end == "0" ? "1" : "0"),
      tampered(paths[0], upload_id, "00000000-0000-0000-0000-000000000000"),
      paths[0].substr(0, paths[0].find("&signature=")),
  };
  // Four bytes is a size the first part accepts below, so the refusal comes from the address and
  // not from the amount of data.
  for (const auto& path : refused) EXPECT_EQ(put(path, "xxxx").status, 403) << path;

  // The parts add up to the announced size: 4 + 4 + 2 = 10. The last one may be shorter.
  const std::vector<std::string> bytes = {"0123", "4567", "89"};
  std::vector<std::string> etags;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto answer = put(paths[i], bytes[i]);
    ASSERT_EQ(answer.status, 200) << answer.raw;
    const auto etag = answer.headers.find("ETag");
    ASSERT_NE(etag, answer.headers.end());
    // A browser hides this header from scripts of another origin unless it is exposed, and the
    // client needs the ETags to complete the upload.
    EXPECT_EQ(answer.headers.find("Access-Control-Expose-Headers")->second, "ETag");
    etags.push_back(etag->second);
  }
  // More than the upload announced is refused.
  EXPECT_EQ(put(paths[2], "890").status, 400);

  // Keeps all other fields fixed, so each refusal below comes down to the part list or the length.
  const auto complete = [&](const json& parts, std::int64_t length = 10) {
    return send("POST", "/api/files/complete-multipart-upload", kJake,
                {{"uploadId", upload_id},
                 {"key", "documents/big-model.ifc"},
                 {"parts", parts},
                 {"projectId", kTower},
                 {"organisationId", kHarbourside},
                 {"fileName", "big model.IFC"},
                 {"contentType", "application/ifc"},
                 {"contentLength", length}});
  };
  const json good = json::array({{{"partNumber", 1}, {"etag", etags[0]}},
                                 {{"partNumber", 2}, {"etag", etags[1]}},
                                 {{"partNumber", 3}, {"etag", etags[2]}}});
  auto wrong_etag = good;
  // Part 2 is given the ETag of part 1, a real one but for other bytes.
  wrong_etag[1]["etag"] = etags[0];
  auto missing = good;
  missing.erase(2);
  auto repeated = good;
  // The list still has three entries, but part 2 appears twice and part 3 is absent, so a check of
  // the count alone would let it pass.
  repeated[2] = good[1];
  EXPECT_EQ(complete(wrong_etag).status, 400);
  EXPECT_EQ(complete(missing).status, 400);
  EXPECT_EQ(complete(repeated).status, 400);
  // The parts hold 10 bytes, so a stated length of 11 contradicts them.
  EXPECT_EQ(complete(good, 11).status, 400);
  EXPECT_EQ(send("POST", "/api/files/complete-multipart-upload", kPriya,
                 {{"uploadId", upload_id}, {"key", "documents/big-model.ifc"}, {"parts", good}})
                .status,
            404);  // someone else's upload

  const auto done = complete(good);
  ASSERT_EQ(done.status, 200) << done.body.dump();
  EXPECT_EQ(done.body["fileName"], "big model.IFC");
  EXPECT_EQ(done.body["fileSize"], 10);
  EXPECT_FALSE(done.body["documentId"].get<std::string>().empty());
  // The parts are joined in order. The third still ends in "89", so the refused attempt to send
  // "890" did not replace the part already received.
  EXPECT_EQ(read_all(object_file("documents/big-model.ifc")), "0123456789");
  EXPECT_EQ(single_text("SELECT count(*) FROM multipart_uploads"), "0");
  EXPECT_FALSE(fs::exists(incoming() / "multipart" / upload_id));
  // The key is now taken, for a new upload and for a second completion.
  start(kJake, "documents/big-model.ifc", 10, 1, 409);
  // The upload's record went with the first completion, so a repeat finds no upload and gets 404,
  // while a new start on the key gets 409.
  EXPECT_EQ(complete(good).status, 404);
}

TEST_F(FileStorageTest, AnUnfinishedUploadExpiresAndItsPartsGo) {
  const auto started = start(kJake, "documents/abandoned.bin", 8, 2);
  const std::string upload_id = started["uploadId"];
  ASSERT_EQ(put(path_of(started["parts"][0]["presignedUrl"]), "abcd").status, 200);
  ASSERT_TRUE(fs::exists(incoming() / "multipart" / upload_id));
  // The same key cannot be started twice while the first is under way.
  start(kPriya, "documents/abandoned.bin", 8, 2, 409);

  // Moves the expiry into the past instead of waiting for it. The address of part 2 is unchanged,
  // yet it is refused because its upload has run out.
  database().run("UPDATE multipart_uploads SET expires_at = 1 WHERE id = ?1", upload_id);
  EXPECT_EQ(put(path_of(started["parts"][1]["presignedUrl"]), "efgh").status, 403);
  // The next upload sweeps it away, and its key is free again.
  start(kPriya, "documents/abandoned.bin", 8, 2);
  EXPECT_EQ(single_text("SELECT count(*) FROM multipart_uploads WHERE id = ?1", upload_id), "0");
  // The parts folder has to go with the row, or the bytes of abandoned uploads would pile up on
  // disk.
  EXPECT_FALSE(fs::exists(incoming() / "multipart" / upload_id));
}

TEST_F(FileStorageTest, PersonalDocumentsGoThroughTheirOwnSignedAddress) {
  // A personal key holds the owner's id as its one folder, followed directly by the file name.
  const std::string key = std::string("personal-documents/") + kJakeId + "/Xy12.pdf";
  const auto granted = send("POST", "/api/files/personal-presigned-url", kJake,
                            {{"key", key}, {"contentType", "application/pdf"}});
  ASSERT_EQ(granted.status, 200) << granted.body.dump();
  const auto path = path_of(granted.body["url"]);

  // The grant is for that key, person and type only.
  const auto changed = [&](const std::string& from, const std::string& to) {
    auto copy = path;
    copy.replace(copy.find(from), from.size(), to);
    return copy;
  };
  EXPECT_EQ(put(changed("Xy12.pdf", "Other.pdf"), "x").status, 403);
  EXPECT_EQ(put(changed("application%2Fpdf", "text%2Fhtml"), "x").status, 403);

  const auto stored = put(path, "%PDF personal");
  ASSERT_EQ(stored.status, 200) << stored.raw;
  EXPECT_EQ(stored.body["key"], key);
  EXPECT_TRUE(stored.body["organisationId"].is_null());
  // The signature still holds, so the answer is 409 for the taken key and not 403.
  EXPECT_EQ(put(path, "again").status, 409);  // stored once
  EXPECT_EQ(get(kJake, "/api/files/storage/" + key).raw, "%PDF personal");
  EXPECT_EQ(get(kSarah, "/api/files/storage/" + key).status, 404);

  // Another person's folder, a deeper folder and a key outside personal documents are refused with
  // 403, a path with ".." with 400, and the key stored above with 409.
  const struct {
    std::string key;
    int status;
  } refused[] = {
      {std::string("personal-documents/") + kLiamId + "/x.pdf", 403},
      {std::string("personal-documents/") + kJakeId + "/deeper/x.pdf", 403},
      {"documents/x.pdf", 403},
      {std::string("personal-documents/") + kJakeId + "/../x.pdf", 400},
      {key, 409},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(send("POST", "/api/files/personal-presigned-url", kJake, {{"key", c.key}}).status, c.status) << c.key;
  }
}

TEST_F(FileStorageTest, DeletingADocumentTakesBytesAndRecordsTogetherOrNeither) {
  const auto stored = store(kJake, "documents/pair.pdf", tower_query(), "pair");
  ASSERT_EQ(stored.status, 200);
  const std::string id = stored.body["documentId"];
  auto db = database();
  // Opened on the service's own objects folder, so the deletion can be called directly with a
  // callback that fails, which a request could not arrange.
  const FileStore objects(options_.data_dir / "objects");

  // A failure inside the unit (here: the tool's own rows cannot go) keeps both.
  EXPECT_THROW(delete_stored_document(db, objects, id,
                                      [](Connection& connection) {
                                        // Removes rows before throwing, so there is something to
                                        // undo. The count checked afterwards is above zero only if
                                        // this deletion was rolled back with the rest.
                                        connection.exec("DELETE FROM stored_objects");
                                        throw std::runtime_error("the tool's rows could not be removed");
                                      }),
               std::runtime_error);
  EXPECT_TRUE(find_stored_document(db, id).has_value());
  EXPECT_EQ(read_all(object_file("documents/pair.pdf")), "pair");
  EXPECT_GT(std::stoi(single_text("SELECT count(*) FROM stored_objects")), 0);

  bool also_ran = false;
  // The same call with a callback that succeeds: the callback must run, and then both the record
  // and the file are gone.
  delete_stored_document(db, objects, id, [&](Connection&) { also_ran = true; });
  EXPECT_TRUE(also_ran);
  EXPECT_FALSE(find_stored_document(db, id).has_value());
  EXPECT_FALSE(fs::exists(object_file("documents/pair.pdf")));
  for (const auto& entry : fs::directory_iterator(incoming()))
    EXPECT_NE(entry.path().extension(), ".deleting") << "a file set aside for deletion stayed behind";
}

class SmallFileStorageTest : public FileStorageTest {
 protected:
  void SetUp() override {
    // Set before the base set-up runs, so that the limit is in the options when they are used.
    options_.storage_limit_bytes = 1000;
    FileStorageTest::SetUp();
  }
};

TEST_F(SmallFileStorageTest, TheOrganisationsLimitIsAnswered403WithItsText) {
  // Southern Cross keeps no demonstration files, so the whole limit is its own.
  const std::string own = std::string("organisationId=") + kSouthernCross;
  const json owner = {{"organisationId", kSouthernCross}};
  // Leaves 400 of the 1000 bytes free, so the second file of 600 would bring the total to 1200 and
  // is refused.
  ASSERT_EQ(store(kJake, "documents/first.bin", own, std::string(600, 'a')).status, 200);
  const auto before = dump_without_sessions();
  const auto full = store(kJake, "documents/second.bin", own, std::string(600, 'b'));
  EXPECT_EQ(full.status, 403);
  EXPECT_EQ(full.body["error"], "Storage limit exceeded");
  EXPECT_EQ(dump_without_sessions(), before);
  // A parted upload is refused at its start, counting what other unfinished uploads announced.
  const auto refused = start(kJake, "documents/parted.bin", 600, 2, 403, owner);
  EXPECT_EQ(refused["error"], "Storage limit exceeded");
  // 600 stored and 300 announced make 900, which fits. The next 300 would make 1200 and is
  // refused, although no byte of the announced upload has arrived yet.
  start(kJake, "documents/parted-small.bin", 300, 1, 200, owner);
  start(kJake, "documents/parted-more.bin", 300, 1, 403, owner);
}

}  // namespace
}  // namespace mavoli::service
