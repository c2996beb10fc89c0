// The desktop releases folder as the program's updater sees it: the manifest, the packages, and nothing else.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "core/service.hpp"
#include "running_service.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;
using testing::RunningService;
using testing::TemporaryFolder;

// Runs a real service over a temporary folder and reads its desktop update routes without a
// session cookie. The fixture puts the releases folder beside the data folder, not inside it, and
// the tests write files there while the service is already running, then check status, headers and
// body. The last test goes without the fixture: it checks the option parser, then starts a service
// with no releases folder set to see where it looks. write_file creates missing parent folders and
// truncates, so a second write to the same path replaces the first.
void write_file(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// Leaves releases_dir unset. The fixture fills it in afterwards, and the last test relies on it
// staying unset to reach the default folder.
ServiceOptions options_for(const fs::path& data_dir) {
  ServiceOptions options;
  options.data_dir = data_dir;
  options.port = 0;
  options.fast_password_hashing = true;
  return options;
}

class DesktopReleasesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto options = options_for(folder_.path() / "data");
    options.releases_dir = releases_;
    running_ = std::make_unique<RunningService>(options);
  }

  // No cookie on purpose: the updater asks before anyone has signed in.
  httplib::Result get(const std::string& path) { return running_->client()->Get(path); }

  // The order of these members matters: releases_ is built from folder_.path(), and destruction
  // runs in reverse, so running_ goes before the folder it works in.
  TemporaryFolder folder_;
  const fs::path releases_ = folder_.path() / "releases";
  std::unique_ptr<RunningService> running_;
};

TEST_F(DesktopReleasesTest, AnswersTheManifestAsPublishedAndNoContentWhileThereIsNone) {
  // Nothing in the test has created the releases folder yet, so this covers a missing folder as
  // well as a missing manifest.
  auto nothing = get("/api/desktop-updates/latest.json");
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->status, 204);
  EXPECT_TRUE(nothing->body.empty());

  const std::string first = R"({"version":"0.2.13","notes":"Fixes","pub_date":"2025-01-02T03:04:05Z"})";
  write_file(releases_ / "latest.json", first);
  auto published = get("/api/desktop-updates/latest.json");
  ASSERT_TRUE(published);
  EXPECT_EQ(published->status, 200);
  EXPECT_EQ(published->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(published->body, first);

  // A later release replaces the file; the next request sees it (nothing is cached).
  const std::string second = R"({"version":"0.2.14","notes":"","pub_date":"2025-02-02T03:04:05Z"})";
  write_file(releases_ / "latest.json", second);
  EXPECT_EQ(get("/api/desktop-updates/latest.json")->body, second);
}

TEST_F(DesktopReleasesTest, StreamsPackagesWithTheirTypeAndLength) {
  // Larger than one streamed piece, with every byte value, so a short or altered copy shows.
  std::string bytes;
  // Since 7 is odd, each run of 256 bytes holds every byte value once, and i / 256 shifts the next
  // run by one: i = 0 gives 0, i = 256 gives 1793 & 0xff = 1. Neighbouring runs therefore differ,
  // and a dropped or repeated one shows.
  for (int i = 0; i < 200 * 1024; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));

  const struct {
    const char* name;
    const char* type;
  } cases[] = {
      {"mavoli_0.2.13_amd64.deb", "application/vnd.debian.binary-package"},
      {"Mavoli-0.2.13-x86_64.AppImage", "application/vnd.appimage"},
      {"mavoli-0.2.13.tar.gz.bin", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(releases_ / "packages" / c.name, bytes);
    auto answer = get(std::string("/api/desktop-updates/packages/") + c.name);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), c.type);
    // get_header_value reads only one value, so a second Content-Type header would go unnoticed
    // without this count.
    EXPECT_EQ(answer->get_header_value_count("Content-Type"), 1u);
    EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(bytes.size()));
    EXPECT_TRUE(answer->body == bytes);
  }
}

TEST_F(DesktopReleasesTest, ServesNothingButExistingPlainPackageFiles) {
  // Every planted file holds the same text, so one search of the body tells whether any of them
  // leaked, whichever path reached it.
  const std::string secret = "not a package";
  write_file(releases_ / "latest.json", secret);
  write_file(releases_ / "packages" / ".hidden.deb", secret);
  write_file(releases_ / "packages" / "nested" / "inner.deb", secret);
  write_file(folder_.path() / "data" / "outside.deb", secret);

  // %2F is an encoded slash, %2E a dot and %5C a backslash. For example,
  // ..%2F..%2Fdata%2Foutside.deb decodes to ../../data/outside.deb, which from releases/packages
  // names a file that really exists, so the 404 is not just a missing target.
  for (const char* path : {
           "/api/desktop-updates/packages/missing.deb",
           "/api/desktop-updates/packages/.hidden.deb",
           "/api/desktop-updates/packages/nested",
           "/api/desktop-updates/packages/nested%2Finner.deb",
           "/api/desktop-updates/packages/%2E%2E",
           "/api/desktop-updates/packages/..%2Flatest.json",
           "/api/desktop-updates/packages/../latest.json",
           "/api/desktop-updates/packages/..%2F..%2Fdata%2Foutside.deb",
           "/api/desktop-updates/packages/%2E%2E%5C..%5Cdata%5Coutside.deb",
           "/api/desktop-updates/packages/",
       }) {
    SCOPED_TRACE(path);
    auto answer = get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->body.find(secret), std::string::npos);
  }
}

TEST(DesktopReleasesFolder, DefaultsToReleasesInTheDataFolderAndTakesTheOption) {
  // An environment that answers nothing keeps the variables of the machine running the test out of
  // the result.
  const auto no_environment = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  EXPECT_FALSE(parse_service_options({}, no_environment)->releases_dir);
  EXPECT_EQ(parse_service_options({"--releases-dir", "/srv/r"}, no_environment)->releases_dir, "/srv/r");
  EXPECT_EQ(parse_service_options({"--releases-dir=/srv/r"}, no_environment)->releases_dir, "/srv/r");
  EXPECT_FALSE(parse_service_options({"--releases-dir"}, no_environment).ok());

  TemporaryFolder folder;
  const std::string manifest = R"({"version":"0.2.13"})";
  // The manifest is written under data/releases before the start, and the options name no releases
  // folder, so a 200 with this body shows the default in use.
  write_file(folder.path() / "data" / "releases" / "latest.json", manifest);
  RunningService running(options_for(folder.path() / "data"));
  auto answer = running.client()->Get("/api/desktop-updates/latest.json");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, manifest);
}

}  // namespace
}  // namespace mavoli::service
