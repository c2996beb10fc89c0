#include "asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scheme_handler.h"

namespace mavoli::assets {
// Packed at build time from MAVOLI_ASSET_FIXTURE_DIR.
const Table& fixture_table() noexcept;
}  // namespace mavoli::assets

namespace {

namespace fs = std::filesystem;
using namespace mavoli::assets;

const fs::path kFixtureDir = MAVOLI_ASSET_FIXTURE_DIR;

std::string read_fixture(const std::string& table_path) {
  std::ifstream in(kFixtureDir / table_path.substr(1), std::ios::binary);
  EXPECT_TRUE(in) << table_path;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string served_path(const Table& table, std::string_view request) {
  const std::optional<Asset> asset = serve(table, request);
  return asset ? asset->path : "<nothing>";
}

TEST(AssetTable, EveryFixtureFileIsStoredByteExact) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kFixtureDir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string path = "/" + entry.path().lexically_relative(kFixtureDir).generic_string();
    const std::optional<Asset> asset = find_exact(fixture_table(), path);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(asset->path, path);
    EXPECT_EQ(asset->bytes, read_fixture(path)) << path;
  }
  EXPECT_EQ(entry_count(fixture_table()), files);
}

TEST(AssetTable, FindExactDoesNoDecodingOrFallback) {
  for (const char* path : {"/about", "/docs", "/docs/", "/", "/space%20name.txt", "about.html", "/ABOUT.html",
                           "/about.html?x"}) {
    EXPECT_FALSE(find_exact(fixture_table(), path)) << path;
  }
}

TEST(AssetTable, ServesWithTheRoutingFallbacks) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "/index.html"},
      {"/", "/index.html"},
      {"/about.html", "/about.html"},
      {"/about", "/about.html"},                        // + ".html"
      {"/docs", "/docs/index.html"},                    // + "/index.html"
      {"/docs/", "/docs/index.html"},                   // a folder names its index page
      {"/pdfjs/web/viewer", "/pdfjs/web/viewer.html"},  // extensionless viewer link
      {"/auth/native-callback", "/index.html"},         // a route, not a file: the interface routes it
      {"/_app/immutable/entry/missing.js", "/index.html"},
      {"/#/about.html", "/index.html"},
      {"/100%.txt", "/100%.txt"},  // paths arrive decoded: "%" and "?" are parts of file names
      {"/faq?.txt", "/faq?.txt"},
      {"/space name.txt", "/space name.txt"},
      {"/ABOUT.html", "/index.html"},  // exact, case-sensitive
      {"/about.html/", "/index.html"},
  };
  for (const auto& [request, expected] : cases)
    EXPECT_EQ(served_path(fixture_table(), request), expected) << request;
}

// What a web view's request is answered with, from the address to the served file: the scheme
// decodes the path once and refuses what cannot be a table path; the table never decodes again.
TEST(AssetTable, RequestAddressesServeTheFileTheyName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"app://localhost/100%25.txt", "/100%.txt"},
      {"app://localhost/faq%3F.txt", "/faq?.txt"},  // an encoded "?" is part of the name
      {"app://localhost/about.html%3Fx", "/index.html"},
      {"app://localhost/space%20name.txt", "/space name.txt"},
      {"app://localhost/%61bout.html", "/about.html"},
      {"app://localhost/docs%2Findex.html", "/docs/index.html"},
      {"app://localhost/about.html?next=/docs#top", "/about.html"},  // the query is not part of the path
      {"app://localhost/about?x=%2F..%2F", "/about.html"},           // ... and is never decoded
      {"app://localhost/docs/%252e%252e/about.html", "/index.html"},  // a literal "%2e%2e" folder
      {"app://localhost/docs%5C..%5Cabout.html", "/index.html"},
      {"app://localhost/about%0a.html", "/index.html"},
      {"app://localhost/docs/%2e%2e/about.html", "<refused>"},
      {"app://localhost/docs/.%2E/about.html", "<refused>"},
      {"app://localhost/%2e%2e/%2e%2e/etc/passwd", "<refused>"},
      {"app://localhost/about.html%00.png", "<refused>"},
      {"app://localhost/about.html%", "<refused>"},
      {"app://localhost/about.html%2", "<refused>"},
      {"app://localhost/%zzabout.html", "<refused>"},
  };
  for (const auto& [uri, expected] : cases) {
    const auto path = mavoli::asset_path_for_request(uri);
    EXPECT_EQ(path ? served_path(fixture_table(), path.value()) : "<refused>", expected) << uri;
  }
}

TEST(AssetTable, HostileRequestsGetOnlyTheShell) {
  const std::vector<std::string> requests = {
      "",
      "about.html",                  // not absolute
      "app://localhost/about.html",  // a whole URL is not a path
      "/docs/../about.html",
      "/./about.html",
      "/docs/./index.html",
      "/..",
      "/../../../../etc/passwd",
      "//about.html",
      "/docs//index.html",
      "//",
      "/docs\\..\\about.html",
      std::string("/about.html\0.png", 16),
      "/" + std::string(10000, 'a'),
      "/" + std::string(2000, '/'),
  };
  const std::string shell = read_fixture("/index.html");
  for (const std::string& request : requests) {
    const std::optional<Asset> asset = serve(fixture_table(), request);
    ASSERT_TRUE(asset) << request;
    EXPECT_EQ(asset->path, "/index.html") << request;
    EXPECT_EQ(asset->bytes, shell) << request;
    EXPECT_EQ(asset->mime, "text/html") << request;
  }
}

TEST(AssetTable, ContentTypeComesFromTheFileName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/index.html", "text/html"},
      {"/_app/immutable/entry/start.js", "text/javascript"},
      {"/_app/version.json", "application/json"},
      {"/styles/site.css", "text/css"},
      {"/logo/mark.svg", "image/svg+xml"},
      {"/logo/mark.png", "image/png"},
      {"/empty.txt", "text/plain"},
      {"/data/raw", "application/octet-stream"},
      {"/.well-known/apple-app-site-association", "application/json"},
      {"/about", "text/html"},
  };
  for (const auto& [request, mime] : cases) {
    const std::optional<Asset> asset = serve(fixture_table(), request);
    ASSERT_TRUE(asset) << request;
    EXPECT_EQ(asset->mime, mime) << request;
  }
}

TEST(AssetTable, DamagedDataIsRefusedWithoutCrashing) {
  const Table& good = fixture_table();

  // Garbage in place of every compressed file.
  std::vector<unsigned char> garbage(good.data_size, 0xA5);
  Table scrambled = good;
  scrambled.data = garbage.data();
  EXPECT_FALSE(find_exact(scrambled, "/about.html"));
  EXPECT_FALSE(serve(scrambled, "/about")) << "a broken file must fail the request, not turn into the shell";
  EXPECT_FALSE(serve(scrambled, "/no/such/route"));

  // A blob cut short: entries pointing past its end are refused, not read.
  Table truncated = good;
  truncated.data_size = 1;
  EXPECT_FALSE(serve(truncated, "/about.html"));

  // Each stored stream with one byte flipped: decoding fails or yields different bytes of the same size
  // (Brotli has no checksum), but never crashes or overruns.
  std::vector<unsigned char> copy(good.data, good.data + good.data_size);
  Table flipped = good;
  flipped.data = copy.data();
  for (std::uint32_t i = 0; i < good.entry_count; ++i) {
    const Entry& e = good.entries[i];
    if (e.compressed_size == 0) continue;
    copy[e.data_offset + e.compressed_size / 2] ^= 0x5A;
    if (const std::optional<Asset> asset = find_exact(flipped, e.path)) {
      EXPECT_EQ(asset->bytes.size(), e.original_size);
    }
  }

  // An empty table answers nothing at all.
  const Table empty{};
  EXPECT_EQ(entry_count(empty), 0u);
  EXPECT_FALSE(serve(empty, "/"));
  EXPECT_FALSE(find_exact(empty, "/index.html"));
}

TEST(EmbeddedTable, HoldsTheShellAndTheWindowIcon) {
  EXPECT_GT(entry_count(), 0u);
  const std::optional<Asset> shell = serve("/auth/native-callback");
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->path, "/index.html");
  EXPECT_EQ(shell->mime, "text/html");

  const std::optional<Asset> icon = find_exact("/logo/mavoli-256.png");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->mime, "image/png");
  EXPECT_EQ(icon->bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
