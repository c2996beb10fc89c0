// Download names: cleaned so they stay inside the folder and show what they are, never clobbering.
#include <set>

#include "bridge_test_support.h"
#include "downloads.h"

namespace mavoli {
namespace {

using namespace mavoli::testing;

// Checks the helpers that turn a suggested file name into a path in the download folder: one
// cleans the text, one reserves a file under the name, one picks the folder. Expectations are
// tables of input and result, and every cleaned row is also held to the general rules of no slash,
// no double dot and valid UTF-8. The reservation test fills one folder step by step, so its rows
// depend on the files left by earlier ones.
TEST(Downloads, NameCleaningTable) {
  struct Row {
    std::string suggested;
    std::string cleaned;
  } rows[] = {
      {"Permit Register.csv", "Permit Register.csv"},
      {"claim-7 payment schedule.pdf", "claim-7 payment schedule.pdf"},
      {"Überprüfung – März.xlsx", "Überprüfung – März.xlsx"},
      {"../../.bashrc", "_._.bashrc"},
      {"../etc/passwd", "_etc_passwd"},
      {"/etc/passwd", "_etc_passwd"},
      {"a/b/c.pdf", "a_b_c.pdf"},
      {"..\\..\\win.ini", "_._win.ini"},
      {"..", "download"},
      {".", "download"},
      {"...", "download"},
      {"", "download"},
      {"   ", "download"},
      {".hidden", "hidden"},
      {"...hidden.txt", "hidden.txt"},
      {"report..pdf", "report.pdf"},
      {"report.pdf.", "report.pdf"},
      {"report.pdf ", "report.pdf"},
      {" report.pdf", "report.pdf"},
      {"line\nbreak.txt", "linebreak.txt"},
      {"tab\there.txt", "tabhere.txt"},
      {"nul\x01\x1f\x7f.txt", "nul.txt"},
      {std::string("zero\0byte.txt", 13), "zero\uFFFDbyte.txt"},
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},  // right-to-left override hides the real extension
      {"zero\u200Bwidth.pdf", "zerowidth.pdf"},
      {"bad\xff\xfeutf8.txt", "bad\uFFFD\uFFFDutf8.txt"},
      {"./.", "_"},
      {"a/../b", "a_._b"},
  };
  // The rows show the rules combining: in "../../.bashrc" slashes become underscores, a run of
  // dots shrinks to one and leading dots go, which leaves "_._.bashrc". Input with nothing usable
  // left becomes "download".
  for (const auto& row : rows) {
    std::string cleaned = clean_download_name(row.suggested);
    EXPECT_EQ(cleaned, row.cleaned) << "from: " << row.suggested;
    EXPECT_EQ(cleaned.find('/'), std::string::npos);
    EXPECT_EQ(cleaned.find(".."), std::string::npos);
    EXPECT_TRUE(g_utf8_validate(cleaned.c_str(), static_cast<gssize>(cleaned.size()), nullptr));
  }

  // Long names are cut on a character boundary and keep their extension.
  std::string long_name;
  // Each é takes two bytes in UTF-8, so the stem alone is 300 bytes, past the 200 allowed below,
  // and a cut inside a character would fail the validation.
  for (int i = 0; i < 150; ++i) long_name += "é";
  std::string cleaned = clean_download_name(long_name + ".pdf");
  EXPECT_LE(cleaned.size(), 200u);
  EXPECT_TRUE(cleaned.ends_with("é.pdf"));
  EXPECT_TRUE(g_utf8_validate(cleaned.c_str(), -1, nullptr));
}

TEST(Downloads, ReservedNamesNeverClobber) {
  TempDir dir;
  std::string folder = dir.file("downloads");
  std::ofstream(dir.file("keep.txt")) << "x";

  struct Row {
    const char* name;
    const char* file;
  } rows[] = {
      {"report.pdf", "report.pdf"},
      {"report.pdf", "report (1).pdf"},
      {"report.pdf", "report (2).pdf"},
      {"README", "README"},
      {"README", "README (1)"},
      {"archive.tar.gz", "archive.tar.gz"},
      {"archive.tar.gz", "archive.tar (1).gz"},
  };
  // Order matters: a reservation leaves a file that the next row with the same name must avoid.
  // The number goes before the last extension, as in "archive.tar (1).gz".
  for (const auto& row : rows) {
    auto path = reserve_download_file(folder, row.name);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(path.value(), folder + "/" + row.file);
  }

  // A name taken by a symbolic link is skipped, not followed.
  ASSERT_EQ(symlink(dir.file("keep.txt").c_str(), (folder + "/link.txt").c_str()), 0);
  auto beside_link = reserve_download_file(folder, "link.txt");
  ASSERT_TRUE(beside_link.ok());
  EXPECT_EQ(beside_link.value(), folder + "/link (1).txt");

  // Many downloads of one name at once: every one gets its own file.
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::set<std::string> paths;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        // Reserved outside the lock, so the threads really compete. A path handed out twice would
        // collapse in the set and a failure is not inserted, so 8 × 10 = 80 entries rule out both.
        auto path = reserve_download_file(folder, "export.csv");
        std::lock_guard lock(mutex);
        if (path.ok()) paths.insert(path.value());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(paths.size(), 80u);
}

TEST(Downloads, FolderFollowsTheDataDir) {
  EXPECT_EQ(download_folder(std::string("/tmp/run-1")), "/tmp/run-1/downloads");
  EXPECT_FALSE(download_folder(std::nullopt).empty());
}

}  // namespace
}  // namespace mavoli
