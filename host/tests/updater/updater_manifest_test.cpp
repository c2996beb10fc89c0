// Reading the release manifest and choosing the package for the running platform.
#include "updater_manifest.h"

#include <gtest/gtest.h>

#include <optional>

#include "updater_platform.h"
#include "updater_test_support.h"
#include "version.h"

namespace mavoli {
namespace {

const Version kRunning{0, 2, 12};

// The test looks at expected_error first, then at expected_no_update, and at expected_url last.
// expected_error is dereferenced in every row, so a row without an error needs "" there and not
// nullptr; expected_url may be nullptr whenever another outcome applies.
struct ManifestCase {
  const char* name;
  const char* manifest;
  PackageKind kind;
  // Exactly one of the following describes the outcome.
  const char* expected_url;    // an update whose package is at this address
  bool expected_no_update;     // up to date
  const char* expected_error;  // a failure whose message contains this
};

// These constants belong to this file's unnamed namespace, so kDeb doesn't clash with the package
// text of the same name in the installer tests.
constexpr PackageKind kDeb = PackageKind::kDeb;
constexpr PackageKind kNone = PackageKind::kNone;

// The pattern "looked for linux-x86_64)" includes the closing bracket to prove that no other key
// was tried. Rows with a bad pub_date use the url "u", which is not https, so their error also
// shows that the date is judged before the address. 2023-02-29 fails because 2023 is not a leap
// year, while 2024-02-29 with second 60 is accepted.
const ManifestCase kCases[] = {
    {"newer version, plain platform key",
     R"({"version":"0.3.0","notes":"n","pub_date":"2024-05-01T10:20:30Z",
         "platforms":{"linux-x86_64":{"url":"https://u/plain","signature":"s"}}})",
     kDeb, "https://u/plain", false, ""},
    {"package-kind key preferred over the plain key",
     R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://u/plain","signature":"s"},
         "linux-x86_64-deb":{"url":"https://u/deb","signature":"s"}}})",
     kDeb, "https://u/deb", false, ""},
    {"AppImage kind key",
     R"({"version":"0.3.0","platforms":{"linux-x86_64-deb":{"url":"https://u/deb","signature":"s"},
         "linux-x86_64-appimage":{"url":"https://u/appimage","signature":"s"}}})",
     PackageKind::kAppImage, "https://u/appimage", false, ""},
    {"unknown package kind uses the plain key only",
     R"({"version":"0.3.0","platforms":{"linux-x86_64-deb":{"url":"https://u/deb","signature":"s"}}})", kNone,
     nullptr, false, "looked for linux-x86_64)"},
    {"missing platform names the keys looked for",
     R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"https://u/w","signature":"s"}}})", kDeb,
     nullptr, false, "looked for linux-x86_64-deb, linux-x86_64"},
    {"single-platform manifest with url and signature at the top level",
     R"({"version":"1.0.0","url":"https://u/top","signature":"s"})", kDeb, "https://u/top", false, ""},
    {"equal version is not an update",
     R"({"version":"0.2.12","platforms":{"linux-x86_64":{"url":"https://u/p","signature":"s"}}})", kDeb,
     nullptr, true, ""},
    {"lower version is not an update",
     R"({"version":"0.2.9","platforms":{"linux-x86_64":{"url":"https://u/p","signature":"s"}}})", kDeb,
     nullptr, true, ""},
    {"versions compare by number, not as text",
     R"({"version":"0.10.0","platforms":{"linux-x86_64":{"url":"https://u/p","signature":"s"}}})", kDeb,
     "https://u/p", false, ""},
    {"plain http package address", R"({"version":"0.3.0","url":"http://u/top","signature":"s"})", kDeb,
     nullptr, false, "url is not an https address: http://u/top"},
    {"package address without a scheme", R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"u/p",
         "signature":"s"}}})", kDeb, nullptr, false, "url is not an https address"},
    {"https written in capitals", R"({"version":"0.3.0","url":"HTTPS://u/top","signature":"s"})", kDeb,
     "HTTPS://u/top", false, ""},
    {"missing url", R"({"version":"0.3.0","platforms":{"linux-x86_64":{"signature":"s"}}})", kDeb, nullptr,
     false, "platform linux-x86_64 has no url"},
    {"missing signature", R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"https://u/p"}}})", kDeb,
     nullptr, false, "platform linux-x86_64 has no signature"},
    {"missing top-level signature", R"({"version":"0.3.0","url":"https://u/top"})", kDeb, nullptr, false,
     "has no signature"},
    {"malformed version", R"({"version":"0.3","url":"https://u/top","signature":"s"})", kDeb, nullptr, false,
     "malformed version"},
    {"version missing", R"({"url":"https://u/top","signature":"s"})", kDeb, nullptr, false,
     "version is missing"},
    {"pub_date with an impossible day",
     R"({"version":"0.3.0","pub_date":"2023-02-29T00:00:00Z","url":"u","signature":"s"})", kDeb, nullptr,
     false, "pub_date"},
    {"pub_date without an offset",
     R"({"version":"0.3.0","pub_date":"2024-05-01T10:20:30","url":"u","signature":"s"})", kDeb, nullptr,
     false, "pub_date"},
    {"pub_date with a space for T",
     R"({"version":"0.3.0","pub_date":"2024-05-01 10:20:30Z","url":"u","signature":"s"})", kDeb, nullptr,
     false, "pub_date"},
    {"pub_date as a bare date", R"({"version":"0.3.0","pub_date":"2024-05-01","url":"u","signature":"s"})",
     kDeb, nullptr, false, "pub_date"},
    {"pub_date with a fraction and an offset is fine",
     R"({"version":"0.3.0","pub_date":"2024-02-29T23:59:60.125+10:00","url":"https://u/top","signature":"s"})",
     kDeb, "https://u/top", false, ""},
    {"pub_date of the wrong type", R"({"version":"0.3.0","pub_date":20240501,"url":"u","signature":"s"})",
     kDeb, nullptr, false, "pub_date must be a string"},
    {"not JSON", R"({"version":"0.3.0",)", kDeb, nullptr, false, "not valid JSON"},
    {"platforms not an object", R"({"version":"0.3.0","platforms":["linux-x86_64"]})", kDeb, nullptr, false,
     "platforms must be an object"},
};

// GoogleTest finds this function by argument lookup, so it must stay in the namespace of
// ManifestCase. Without it, a failure would show the raw bytes of the row.
void PrintTo(const ManifestCase& c, std::ostream* os) {
  *os << c.name;
}

class ManifestTable : public ::testing::TestWithParam<ManifestCase> {};

// Each row goes through parsing and then selection. The platform keys are built from
// "linux-x86_64" and the row's package kind, with the more specific key tried first.
TEST_P(ManifestTable, Selects) {
  const ManifestCase& c = GetParam();
  auto manifest = parse_update_manifest(c.manifest);
  // A parse failure is wrapped in the type that selection returns, so a row states just the
  // expected message and not the step it comes from.
  Expected<std::optional<Release>> outcome =
      manifest ? select_update(manifest.value(), kRunning, manifest_platform_keys("linux-x86_64", c.kind))
               : Expected<std::optional<Release>>(Failure{manifest.error()});

  if (*c.expected_error) {
    ASSERT_FALSE(outcome.ok()) << "expected error containing: " << c.expected_error;
    EXPECT_NE(outcome.error().find(c.expected_error), std::string::npos) << outcome.error();
    return;
  }
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  // Being up to date is a success with an empty optional, distinct from both an error and an
  // offered release.
  if (c.expected_no_update) {
    // The message is evaluated only if the expectation fails, that is, when a release is present,
    // so the arrow never reads an empty optional.
    EXPECT_FALSE(outcome.value().has_value()) << "offered " << outcome.value()->version;
    return;
  }
  ASSERT_TRUE(outcome.value().has_value());
  EXPECT_EQ(outcome.value()->url, c.expected_url);
  EXPECT_EQ(outcome.value()->signature, "s");
}

INSTANTIATE_TEST_SUITE_P(Updater, ManifestTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ManifestCase>& info) {
                           // GoogleTest allows only letters, digits and underscores in these names
                           // and needs them to be unique, so the free-text row names are converted
                           // first.
                           return testing::case_name(info.param.name);
                         });

TEST(UpdateManifest, ReleaseCarriesNotesAndDate) {
  auto manifest = parse_update_manifest(
      R"({"version":"0.3.0","notes":"Faster registers","pub_date":"2024-05-01T10:20:30Z","url":"https://u","signature":"s"})");
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  // The manifest has its url and signature at the top level and no platforms, so it is accepted
  // for the key passed here. Notes and date must reach the release unchanged.
  auto release = select_update(manifest.value(), kRunning, {"linux-x86_64"});
  ASSERT_TRUE(release.ok() && release.value().has_value());
  EXPECT_EQ(release.value()->version, "0.3.0");
  EXPECT_EQ(release.value()->notes, "Faster registers");
  EXPECT_EQ(release.value()->date, "2024-05-01T10:20:30Z");

  auto without_notes =
      parse_update_manifest(R"({"version":"0.3.0","notes":null,"url":"https://u","signature":"s"})");
  ASSERT_TRUE(without_notes.ok());
  // A null note reads as empty text and a missing date as no date; neither makes the manifest
  // invalid.
  EXPECT_EQ(without_notes->notes, "");
  EXPECT_FALSE(without_notes->pub_date.has_value());
}

TEST(UpdateManifest, TrustedCommentNamesVersionAndFile) {
  // The file name is what follows the last slash once query and fragment are cut off. The order
  // matters: in "mavoli_0.3.0_amd64.deb?token=a/b#c" the last slash is inside the query, and
  // searching for it first would give "b". An address that ends in a slash has an empty name, so
  // the comment ends with a space.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://u/pkg/mavoli_0.3.0_amd64.deb", "Mavoli 0.3.0 mavoli_0.3.0_amd64.deb"},
      {"https://u/pkg/mavoli_0.3.0_amd64.deb?token=a/b#c", "Mavoli 0.3.0 mavoli_0.3.0_amd64.deb"},
      {"https://u/Mavoli-0.3.0.AppImage", "Mavoli 0.3.0 Mavoli-0.3.0.AppImage"},
      {"https://u/", "Mavoli 0.3.0 "},
  };
  for (const auto& [url, comment] : cases) EXPECT_EQ(release_trusted_comment("0.3.0", url), comment) << url;
}

TEST(Version, ParsesOnlyThreeDecimalParts) {
  struct Row {
    const char* text;
    std::optional<Version> expected;
  };
  // Each part must fit in 64 unsigned bits: 18446744073709551615 is the largest value that does,
  // and one more is refused instead of wrapping to 0. Leading zeros, signs, spaces, prefixes and
  // suffixes are refused too.
  const Row rows[] = {
      {"0.2.12", Version{0, 2, 12}},
      {"10.0.3", Version{10, 0, 3}},
      {"18446744073709551615.0.0", Version{18446744073709551615ull, 0, 0}},
      {"18446744073709551616.0.0", std::nullopt},  // does not fit
      {"1.2", std::nullopt},
      {"1.2.3.4", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"1.02.3", std::nullopt},
      {"1..3", std::nullopt},
      {"1.2.3-rc.1", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1.2.-3", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(parse_version(row.text), row.expected) << row.text;
  }
  // Each pair differs first in another part, from the last to the first. As text, "0.9.99" would
  // sort after "0.10.0", so the second line catches a comparison by characters.
  EXPECT_LT(*parse_version("0.2.12"), *parse_version("0.2.13"));
  EXPECT_LT(*parse_version("0.9.99"), *parse_version("0.10.0"));
  EXPECT_LT(*parse_version("0.99.0"), *parse_version("1.0.0"));
}

}  // namespace
}  // namespace mavoli
