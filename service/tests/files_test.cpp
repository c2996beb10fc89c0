/*
 * Exercises the building blocks for storing and serving files directly, without a running service.
 * Tables of cases fix which keys the store accepts, how request paths resolve under a web root and
 * which content type an extension gets. The tests that touch the disk work in a temporary folder
 * of their own, writing through the code under test or a small helper and reading the result back
 * from the file system. They also check what must not be there afterwards, such as leftover
 * working files or a way out of the root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/atomic_file.hpp"
#include "core/content_types.hpp"
#include "core/file_store.hpp"
#include "core/web_root.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

std::string read_all(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Creates the parent folders first, since opening a stream does not. The temporary stream is
// closed at the end of the statement, so the content is on disk when the function returns.
void write(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

TEST(FileStore, KeysCannotLeaveTheStoreOrReachItsWorkingFiles) {
  struct Case {
    std::string key;
    bool valid;
  };
  // The key with a zero byte is given its length of 8, as the string would otherwise end at "nul".
  // The "Pr\xc3\xbc" literal is split because the following "f" would be read as part of the hex
  // escape. The bytes c0 af are an overlong form of "/", and c3 before a dot is a lead byte
  // without its continuation.
  const std::vector<Case> cases = {
      {"organisations/o1/logo.png", true},
      {"projects/p-1/photo_2024.jpeg", true},
      {"a", true},
      {"", false},
      {"../outside", false},
      {"a/../../b", false},
      {"a/./b", false},
      {"/absolute", false},
      {"trailing/", false},
      {"double//slash", false},
      {".incoming/x.part", false},
      {"a/.hidden", false},
      {"back\\slash", false},
      {"space in name", false},
      {std::string("nul\0byte", 8), false},
      {"percent%2e%2e", false},
      {"documents/Ab1-Site-Plan-3-(rev-A).pdf", true},   // names keep parentheses and commas
      {"documents/Cost,-final.xlsx", true},
      {"documents/Plan-[A];v2^~.pdf", true},
      {"documents/Pr\xc3\xbc" "fbericht-\xe6\xa8\xa1\xe5\x9e\x8b.pdf", true},  // and letters beyond ASCII
      {"documents/bad-\xc3.pdf", false},                   // but only well-formed UTF-8
      {"documents/overlong-\xc0\xaf.pdf", false},
      {"documents/quote\".pdf", false},
      {std::string(513, 'a'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileStore::is_valid_key(c.key), c.valid) << c.key;
}

TEST(FileStore, WritesAreAtomicAndACutOffUploadChangesNothing) {
  TemporaryFolder folder;
  const FileStore store(folder.path() / "objects");
  ASSERT_TRUE(store.prepare().ok());
  // put returns the number of bytes written: "first version" has 13.
  ASSERT_EQ(*store.put("projects/p1/report.pdf", "first version"), 13u);
  ASSERT_TRUE(store.find("projects/p1/report.pdf").has_value());
  EXPECT_EQ(read_all(*store.find("projects/p1/report.pdf")), "first version");

  {
    // The inner block ends the writer's life without a commit, and its destructor has to discard
    // what was written. The old content must survive and the working folder must be empty again.
    auto writer = store.begin_write("projects/p1/report.pdf");
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer->write("half of a new", 13));
    // Dropped without commit, like an upload whose connection broke.
  }
  EXPECT_EQ(read_all(*store.find("projects/p1/report.pdf")), "first version");
  EXPECT_TRUE(fs::is_empty(folder.path() / "objects" / ".incoming"));

  // At this level a second put replaces the content; refusing a key already in use is left to the
  // callers.
  ASSERT_TRUE(store.put("projects/p1/report.pdf", "second").ok());
  EXPECT_EQ(read_all(*store.find("projects/p1/report.pdf")), "second");
  EXPECT_FALSE(store.find("projects/p1/missing.pdf").has_value());
  // Followed as a plain path, this would lead to the existing report, so the empty result shows
  // that the key itself is refused.
  EXPECT_FALSE(store.find("../objects/projects/p1/report.pdf").has_value());

  // A name on disk is either a file or a folder, so a key clashes when it is a folder of existing
  // keys or lies beneath an existing file.
  EXPECT_TRUE(store.conflicts("projects/p1")) << "a folder cannot become a file";
  EXPECT_TRUE(store.conflicts("projects/p1/report.pdf/inner")) << "a file cannot become a folder";
  EXPECT_FALSE(store.conflicts("projects/p2/new.pdf"));
}

TEST(AtomicFile, ReplacesContentWithExactlyTheAskedMode) {
  TemporaryFolder folder;
  const auto path = folder.path() / "secret.key";
  // The mask belongs to the whole process, so it is put back before the first assertion, which
  // could leave the test early.
  const mode_t previous = ::umask(0);
  const auto first = write_file_atomically(path, "one", 0600);
  ::umask(previous);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(write_file_atomically(path, "two", 0600).ok());
  EXPECT_EQ(read_all(path), "two");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits and compares the permissions alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Counts the folder's entries: after two writes the target must be the one that remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
      << "no temporary file left behind";
}

TEST(WebRoot, ServesFilesFallsBackForRoutesAndRefusesEscapes) {
  TemporaryFolder folder;
  const auto root = folder.path() / "web";
  write(root / "index.html", "<html>app</html>");
  write(root / "_app" / "immutable" / "entry.js", "console.log(1)");
  write(root / "docs" / "index.html", "<html>docs</html>");
  write(folder.path() / "secret.txt", "not for the web");
  // The sibling's name begins with the root's own name, so comparing paths as plain text prefixes
  // would take "web-other" for a part of "web".
  write(folder.path() / "web-other" / "secret.txt", "not for the web either");
  fs::create_symlink(folder.path() / "secret.txt", root / "link-out");
  fs::create_directory_symlink(folder.path() / "web-other", root / "link-sibling");
  write(root / ".env", "API_KEY=secret");
  write(root / ".git" / "config", "[remote]");
  write(root / "_app" / ".cache" / "state.json", "{}");
  // This link stays inside the root but leads to a hidden file, so the target has to be checked as
  // well as the requested name.
  fs::create_symlink(root / ".env", root / "link-hidden");

  auto web = WebRoot::open(root);
  ASSERT_TRUE(web.ok());
  using Kind = WebRoot::Resolved::Kind;
  struct Case {
    std::string path;
    Kind kind;
    std::string served;  // file name relative to the root, for File and Fallback
  };
  // Paths that are malformed, with dot segments, backslashes or no leading slash, are Rejected.
  // Well-formed paths to something that must not be served are NotFound. A path that matches
  // nothing falls back to index.html, so that the page can handle the route itself.
  const std::vector<Case> cases = {
      {"/", Kind::File, "index.html"},
      {"/_app/immutable/entry.js", Kind::File, "_app/immutable/entry.js"},
      {"/docs", Kind::File, "docs/index.html"},
      {"/docs/", Kind::File, "docs/index.html"},
      {"/dashboard", Kind::Fallback, "index.html"},
      {"/org-1/project-2/permits", Kind::Fallback, "index.html"},
      {"/../secret.txt", Kind::Rejected, ""},
      {"/docs/../../secret.txt", Kind::Rejected, ""},
      {"/./index.html", Kind::Rejected, ""},
      {"/a\\..\\secret.txt", Kind::Rejected, ""},
      {"relative", Kind::Rejected, ""},
      {"/link-out", Kind::NotFound, ""},
      {"/link-sibling/secret.txt", Kind::NotFound, ""},
      // Hidden files are never served, nor answered with the page in their place.
      {"/.env", Kind::NotFound, ""},
      {"/.git/config", Kind::NotFound, ""},
      {"/.git/", Kind::NotFound, ""},
      {"/_app/.cache/state.json", Kind::NotFound, ""},
      {"/link-hidden", Kind::NotFound, ""},
  };
  for (const auto& c : cases) {
    const auto resolved = web->resolve(c.path);
    EXPECT_EQ(resolved.kind, c.kind) << c.path;
    if (!c.served.empty()) {
      // The root is made canonical because the temporary folder may itself be reached through a
      // symbolic link, while resolve returns the real path.
      EXPECT_EQ(resolved.file, fs::canonical(root) / c.served) << c.path;
    }
  }

  // Removed after the root was opened: the same object must notice, so resolve has to look at the
  // disk and not rely on what it found at opening.
  fs::remove(root / "index.html");
  EXPECT_EQ(web->resolve("/dashboard").kind, Kind::NotFound) << "no fallback without an index.html";
  EXPECT_FALSE(WebRoot::open(folder.path() / "missing").ok());
}

TEST(ContentTypes, ByExtension) {
  // The extension is matched without regard to case, as "b.JS" shows, and the last one counts, so
  // "pdf.worker.mjs" is a script. Unknown or absent extensions get the generic binary type.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"index.html", "text/html; charset=utf-8"},
      {"a/b.JS", "text/javascript; charset=utf-8"},
      {"style.css", "text/css; charset=utf-8"},
      {"icon.svg", "image/svg+xml"},
      {"font.woff2", "font/woff2"},
      {"pdf.worker.mjs", "text/javascript; charset=utf-8"},
      {"data.bin", "application/octet-stream"},
      {"noextension", "application/octet-stream"},
  };
  for (const auto& [file, type] : cases) EXPECT_EQ(content_type_for(file), type) << file;
}

}  // namespace
}  // namespace mavoli::service
