// The object store over HTTPS: every stored file has a record, and the record, not the key, decides who
// reads, stores and deletes; a key is stored once; an organisation's files stay within its storage limit.

#include <gtest/gtest.h>

#include <algorithm>

#include "demo_service_fixture.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing::demo;

class ObjectStoreTest : public testing::DemoServiceTest {
 protected:
  // A PUT of `bytes` to /storage/<key> with the query `scope` ("organisationId=...&projectId=...").
  int store(const std::string& who, const std::string& key, const std::string& scope, const std::string& bytes) {
    auto answer = running_->client()->Put("/storage/" + key + (scope.empty() ? "" : "?" + scope),
                                          httplib::Headers{{"Cookie", cookie_of(who)}}, bytes, "text/plain");
    if (!answer) throw std::runtime_error("no answer to PUT " + key);
    return answer->status;
  }
  int read(const std::string& who, const std::string& key) {
    return running_->client()->Get("/storage/" + key, httplib::Headers{{"Cookie", cookie_of(who)}})->status;
  }
  int remove(const std::string& who, const std::string& key) {
    return send("DELETE", "/storage/" + key, who).status;
  }
  fs::path object_file(const std::string& key) const { return options_.data_dir / "objects" / key; }

  static std::string tower_scope() {
    return std::string("organisationId=") + kHarbourside + "&projectId=" + kTower;
  }
};

TEST_F(ObjectStoreTest, TheRecordDecidesWhoReadsAndStores) {
  const std::string jake_own = std::string("users/") + kJakeId + "/notes.txt";
  ASSERT_EQ(store(kJake, "documents/tower-plan.pdf", tower_scope(), "plan"), 200);
  ASSERT_EQ(store(kJake, jake_own, "", "mine"), 200);
  ASSERT_EQ(store(kJake, "documents/sce-price-list.pdf", std::string("organisationId=") + kSouthernCross, "prices"),
            200);
  EXPECT_EQ(single_text("SELECT organisation_id || '|' || project_id || '|' || uploader_id || '|' || size || '|' "
                        "|| content_type FROM stored_objects WHERE key = 'documents/tower-plan.pdf'"),
            std::string(kHarbourside) + "|" + kTower + "|" + kJakeId + "|4|text/plain");

  const struct {
    const char* who;
    std::string key;
    int status;
  } reads[] = {
      // A project's file: everyone on the project, and the organisation's administrator.
      {kPriya, "documents/tower-plan.pdf", 200},
      {kLiam, "documents/tower-plan.pdf", 200},
      {kSarah, "documents/tower-plan.pdf", 200},
      // A person's own file: that person only.
      {kJake, jake_own, 200},
      {kPriya, jake_own, 404},
      {kSarah, jake_own, 404},
      // An organisation's file: its members only, not a guest of one of its projects' other companies.
      {kJake, "documents/sce-price-list.pdf", 200},
      {kPriya, "documents/sce-price-list.pdf", 404},
      {kSarah, "documents/sce-price-list.pdf", 404},
  };
  for (const auto& c : reads) EXPECT_EQ(read(c.who, c.key), c.status) << c.who << " reads " << c.key;

  const auto before = dump_without_sessions();
  const struct {
    const char* who;
    std::string key;
    std::string scope;
    int status;
  } refused[] = {
      {kPriya, std::string("users/") + kJakeId + "/planted.txt", "", 403},   // someone else's area
      {kPriya, "documents/loose.pdf", "", 403},                              // no owner named
      {kJake, "documents/x.pdf", std::string("organisationId=") + kHarbourside, 403},  // not a member
      {kJake, "documents/x.pdf", std::string("organisationId=") + kSouthernCross + "&projectId=" + kTower, 404},
      {kDaniel, "documents/x.pdf", std::string("organisationId=") + kHarbourside + "&projectId=" + kNewtown,
       403},                                                                 // archived project
      {kSarah, "organisations/" + std::string(kHarbourside) + "/logo.png",
       std::string("organisationId=") + kHarbourside, 403},                 // pictures go through settings
      {kPriya, "documents/tower-plan.pdf", tower_scope(), 409},             // taken: never overwritten
      {kJake, jake_own, "", 409},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(store(c.who, c.key, c.scope, "replacement"), c.status) << c.who << " stores " << c.key;
  }
  EXPECT_EQ(dump_without_sessions(), before);
  EXPECT_FALSE(fs::exists(object_file(std::string("users/") + kJakeId + "/planted.txt")));
  EXPECT_FALSE(fs::exists(object_file("documents/loose.pdf")));
  EXPECT_EQ(read(kPriya, "documents/tower-plan.pdf"), 200);
  EXPECT_EQ(running_->client()
                ->Get("/storage/documents/tower-plan.pdf", httplib::Headers{{"Cookie", cookie_of(kPriya)}})
                ->body,
            "plan");
}

TEST_F(ObjectStoreTest, WhoStoredAFileOrAnAdministratorDeletesIt) {
  ASSERT_EQ(store(kJake, "documents/a.pdf", tower_scope(), "a"), 200);
  ASSERT_EQ(store(kJake, "documents/b.pdf", tower_scope(), "b"), 200);
  const struct {
    const char* who;
    std::string key;
    int status;
  } deletions[] = {
      {kPriya, "documents/a.pdf", 403},  // on the project, but neither uploader nor administrator
      {kLiam, "documents/a.pdf", 403},
      {kDaniel, "documents/a.pdf", 200},  // the project's administrator
      {kJake, "documents/a.pdf", 404},    // gone
      {kJake, "documents/b.pdf", 200},    // the uploader
      {kJake, "documents/never-stored.pdf", 404},
  };
  for (const auto& c : deletions) EXPECT_EQ(remove(c.who, c.key), c.status) << c.who << " deletes " << c.key;
  EXPECT_FALSE(fs::exists(object_file("documents/a.pdf")));
  EXPECT_FALSE(fs::exists(object_file("documents/b.pdf")));
  EXPECT_EQ(single_text("SELECT COUNT(*) FROM stored_objects WHERE key IN ('documents/a.pdf', 'documents/b.pdf')"),
            "0");
  // A deleted key can be stored again.
  EXPECT_EQ(store(kJake, "documents/a.pdf", tower_scope(), "again"), 200);
}

class SmallStorageTest : public ObjectStoreTest {
 protected:
  void SetUp() override {
    options_.storage_limit_bytes = 1000;
    ObjectStoreTest::SetUp();
  }
};

// Harbourside's projects already hold the demonstration documents, so the limit is tried on the guest
// organisations, whose files are their own.
TEST_F(SmallStorageTest, AnOrganisationsFilesStayWithinItsLimit) {
  const auto southern_cross = std::string("organisationId=") + kSouthernCross;
  ASSERT_EQ(store(kJake, "documents/first.bin", southern_cross, std::string(600, 'a')), 200);
  const auto before = dump_without_sessions();
  // The organisation is full; the answer names the limit.
  auto full = running_->client()->Put("/storage/documents/second.bin?" + southern_cross,
                                      httplib::Headers{{"Cookie", cookie_of(kJake)}}, std::string(600, 'b'),
                                      "text/plain");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->status, 403);
  EXPECT_EQ(json::parse(full->body)["error"], "Storage limit exceeded");
  EXPECT_EQ(dump_without_sessions(), before);
  EXPECT_FALSE(fs::exists(object_file("documents/second.bin")));
  // Another organisation, and what still fits, are not affected.
  EXPECT_EQ(store(kPriya, "documents/own.bin", std::string("organisationId=") + kKestrel, std::string(900, 'c')),
            200);
  EXPECT_EQ(store(kJake, "documents/small.bin", southern_cross, std::string(400, 'd')), 200);
}

// A body that announces no length is counted as it arrives, into a file of its own: past the room left it is
// refused and nothing of it stays, neither record nor object nor the received part.
TEST_F(SmallStorageTest, AnUploadOfUnannouncedLengthIsCutOffAtTheLimit) {
  const auto before = dump_without_sessions();
  const std::string body(1200, 'e');
  auto answer = running_->client()->Put(
      "/storage/documents/chunked.bin?organisationId=" + std::string(kSouthernCross), httplib::Headers{{"Cookie", cookie_of(kJake)}},
      [&](std::size_t offset, httplib::DataSink& sink) {
        if (offset < body.size()) return sink.write(body.data() + offset, std::min<std::size_t>(100, body.size() - offset));
        sink.done();
        return true;
      },
      "text/plain");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 403);
  EXPECT_EQ(json::parse(answer->body)["error"], "Storage limit exceeded");
  EXPECT_EQ(dump_without_sessions(), before);
  EXPECT_FALSE(fs::exists(object_file("documents/chunked.bin")));
  EXPECT_TRUE(fs::is_empty(options_.data_dir / "objects" / ".incoming"));
  // The same body within the limit is stored whole.
  EXPECT_EQ(store(kJake, "documents/fits.bin", std::string("organisationId=") + kSouthernCross, std::string(900, 'f')),
            200);
  EXPECT_TRUE(fs::is_empty(options_.data_dir / "objects" / ".incoming"));
}

}  // namespace
}  // namespace mavoli::service
