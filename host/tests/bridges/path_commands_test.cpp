/*
 * Pins down how paths are normalized, split, joined and mapped to the host's folders. The helpers
 * are first called directly with literal paths, so those tests share no state. The last test
 * registers the path commands on a router with made-up folders and expects the same rules to show
 * in the replies.
 */
#include "path_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "once_reply.h"

namespace mavoli {
namespace {

// A trailing slash is ignored, so ".../Reports/" has the base name "Reports". A ".." above the
// root is dropped, while a relative path that cancels out, like "a/..", becomes ".". Only the part
// after the last dot is the extension, and a leading dot alone, as in ".bashrc", starts none.
TEST(PathHelpers, LexicalRules) {
  struct Case {
    std::string path, normal, dir, base, ext;
  };
  const std::vector<Case> cases{
      {"/home/sam/Drawings/A-101.pdf", "/home/sam/Drawings/A-101.pdf", "/home/sam/Drawings", "A-101.pdf", "pdf"},
      {"/home/sam//Drawings/./../Reports/", "/home/sam/Reports", "/home/sam", "Reports", ""},
      {"reports/site.diary.2026.csv", "reports/site.diary.2026.csv", "reports", "site.diary.2026.csv", "csv"},
      {"/", "/", "/", "", ""},
      {"", ".", ".", ".", ""},
      {"a/..", ".", ".", ".", ""},
      {"/../etc", "/etc", "/", "etc", ""},
      {"/home/sam/.bashrc", "/home/sam/.bashrc", "/home/sam", ".bashrc", ""},
      {"notes", "notes", ".", "notes", ""},
  };
  for (const auto& c : cases) {
    // Names the input in each failure, since four checks run per row.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(normalize_path(c.path), c.normal);
    EXPECT_EQ(directory_name(c.path), c.dir);
    EXPECT_EQ(base_name(c.path), c.base);
    EXPECT_EQ(extension_name(c.path), c.ext);
  }
  EXPECT_EQ(base_name("/x/A-101.pdf", ".pdf"), "A-101");
  EXPECT_EQ(base_name("/x/.pdf", ".pdf"), ".pdf");  // never strips a name down to nothing
}

TEST(PathHelpers, JoinAndResolve) {
  // Empty parts are skipped and ".." removes "projects", which leaves /srv/files/a.txt.
  EXPECT_EQ(join_paths({"/srv", "projects/", "", "../files", "a.txt"}), "/srv/files/a.txt");
  EXPECT_EQ(join_paths({}), ".");
  EXPECT_EQ(resolve_paths({"reports", "x.csv"}, "/home/sam"), "/home/sam/reports/x.csv");
  // An absolute part discards everything before it, including the base folder, so "reports"
  // vanishes and "/tmp" starts the result.
  EXPECT_EQ(resolve_paths({"reports", "/tmp", "x.csv"}, "/home/sam"), "/tmp/x.csv");
  EXPECT_EQ(resolve_paths({}, "/home/sam/"), "/home/sam");
}

// appConfig and appCache map straight to host folders, while appLog is a "logs" folder beneath the
// data folder.
TEST(PathHelpers, StandardFoldersFollowTheHostsOwnFolders) {
  const HostPaths paths{"/d/config", "/d/cache", "/d/data"};
  EXPECT_EQ(*resolve_standard_directory("appConfig", paths), "/d/config");
  EXPECT_EQ(*resolve_standard_directory("appCache", paths, "logs/today.txt"), "/d/cache/logs/today.txt");
  EXPECT_EQ(*resolve_standard_directory("appLog", paths), "/d/data/logs");
  // The home folder depends on the account running the test, so only its presence is checked.
  EXPECT_FALSE(resolve_standard_directory("home", paths)->empty());
  auto unknown = resolve_standard_directory("secrets", paths);
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().find("unknown folder"), std::string::npos);
}

TEST(PathHelpers, CommandsAnswerThroughTheRouter) {
  CommandRouter router;
  router.set_policy([](const CallerInfo&, std::string_view, const nlohmann::json&) { return std::string(); });
  register_path_commands(router, HostPaths{"/d/config", "/d/cache", "/d/data"});

  // Returns right after dispatch without running a main loop, so it suits only commands that
  // answer during the dispatch. The reply holds a reference to the local outcome and must not fire
  // later.
  auto call = [&](const std::string& command, const nlohmann::json& args) {
    ReplyOutcome outcome;
    router.dispatch(CallerInfo{}, command, args,
                    std::make_shared<OnceReply>([&](ReplyOutcome result) { outcome = std::move(result); }));
    return outcome;
  };
  EXPECT_EQ(call("path.join", {{"paths", {"/a", "b"}}}).value, "/a/b");
  EXPECT_EQ(call("path.resolve_directory", {{"directory", "appData"}, {"path", "x"}}).value, "/d/data/x");
  EXPECT_EQ(call("path.basename", {{"path", "/a/b.pdf"}, {"ext", ".pdf"}}).value, "b");
  EXPECT_EQ(call("path.is_absolute", {{"path", "a/b"}}).value, false);
  // A missing argument is answered with a rejection that names it.
  auto missing = call("path.dirname", nlohmann::json::object());
  EXPECT_FALSE(missing.resolved);
  EXPECT_EQ(missing.error, "path.dirname needs a \"path\"");
}

}  // namespace
}  // namespace mavoli
