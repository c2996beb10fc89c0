// The cookie store file: what survives a restart, what a damaged file does, that writes follow
// changes without deadlocking the jar, and that a write killed half-way leaves a whole file.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>
#include <mutex>
#include <random>
#include <set>

#include "bridge_test_support.h"
#include "cookie_store.h"

namespace mavoli {
namespace {

using namespace mavoli::testing;
using namespace std::chrono_literals;
using nlohmann::json;

// Makes this test binary act as the child process of the crash test; main looks for it.
constexpr const char* kSaveLoopFlag = "--cookie-save-loop";

// A max_age of -1 makes a session cookie with no expiry date. The jar takes ownership when the
// cookie is added, so the tests do not free what they pass to it.
SoupCookie* make_cookie(const char* name, const char* value, const char* domain, int max_age = -1) {
  return soup_cookie_new(name, value, domain, "/", max_age);
}

// Copied fields of one cookie, which stay valid after the SoupCookie itself is freed.
struct CookieView {
  std::string value, domain, path;
  bool secure, http_only;
  SoupSameSitePolicy same_site;
  gint64 expires;  // 0 for a session cookie
};

// Keyed by name alone, so two cookies with the same name on different domains or paths would show
// up as one. The tests therefore give their cookies distinct names.
std::map<std::string, CookieView> cookies_in(SoupCookieJar* jar) {
  std::map<std::string, CookieView> out;
  GSList* all = soup_cookie_jar_all_cookies(jar);
  for (GSList* item = all; item; item = item->next) {
    auto* c = static_cast<SoupCookie*>(item->data);
    // Null for a session cookie, which becomes 0 below.
    GDateTime* expires = soup_cookie_get_expires(c);
    out[soup_cookie_get_name(c)] = {soup_cookie_get_value(c),
                                    soup_cookie_get_domain(c),
                                    soup_cookie_get_path(c),
                                    static_cast<bool>(soup_cookie_get_secure(c)),
                                    static_cast<bool>(soup_cookie_get_http_only(c)),
                                    soup_cookie_get_same_site_policy(c),
                                    expires ? g_date_time_to_unix(expires) : 0};
  }
  // The jar hands out copies, so both the list and its cookies are freed here, after their strings
  // have been copied into the map.
  g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  return out;
}

// Collects log lines so a test can check that no cookie value was ever written to the log.
class LogCapture {
 public:
  LogCapture() {
    // The writer callback is a lambda without captures and finds the object through this static
    // pointer, so it must be set before the callback is installed. GLib accepts a writer function
    // once per process, so only one test can use a capture.
    instance_ = this;
    g_log_set_writer_func(
        [](GLogLevelFlags, const GLogField* fields, gsize count, gpointer) {
          for (gsize i = 0; i < count; ++i) {
            if (g_strcmp0(fields[i].key, "MESSAGE") == 0) {
              // Messages may be logged from a thread other than the one that reads the text.
              std::lock_guard lock(instance_->mutex_);
              instance_->text_ += static_cast<const char*>(fields[i].value);
              instance_->text_ += "\n";
            }
          }
          // Reports the message as dealt with, so captured lines are not printed as well.
          return G_LOG_WRITER_HANDLED;
        },
        nullptr, nullptr);
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  static inline LogCapture* instance_ = nullptr;
  std::mutex mutex_;
  std::string text_;
};

TEST(CookieStore, EveryKindOfCookieSurvivesARestartAndExpiredOnesDoNot) {
  TempDir dir;
  std::string path = dir.file("cache/.cookies");
  gint64 in_an_hour = g_get_real_time() / G_USEC_PER_SEC + 3600;
  {
    // Nothing in this block asks for a write. The file read after it must already hold the three
    // cookies, so destroying the store has to save them.
    CookieStore store(path);
    SoupCookie* session = make_cookie("session", "s-value", "localhost");
    soup_cookie_set_secure(session, TRUE);
    soup_cookie_set_http_only(session, TRUE);
    soup_cookie_set_same_site_policy(session, SOUP_SAME_SITE_POLICY_STRICT);
    soup_cookie_jar_add_cookie(store.jar(), session);
    // The equals sign, semicolon and spaces in the value show that it comes back whole rather than
    // being split like a cookie header.
    SoupCookie* dated = make_cookie("dated", "d=value; with spaces", ".mavoli.com", 3600);
    soup_cookie_set_same_site_policy(dated, SOUP_SAME_SITE_POLICY_NONE);
    soup_cookie_jar_add_cookie(store.jar(), dated);
    SoupCookie* pathed = soup_cookie_new("pathed", "p", "files.mavoli.com", "/api/x", 3600);
    soup_cookie_jar_add_cookie(store.jar(), pathed);
  }
  // An entry that expired while the program was not running is dropped on load.
  std::ifstream in(path);
  json document = json::parse(in);
  // The added entry is complete apart from its age, so expiry is the one reason for it to be
  // missing later.
  document["cookies"].push_back({{"name", "stale"},
                                 {"value", "v"},
                                 {"domain", "localhost"},
                                 {"path", "/"},
                                 {"secure", false},
                                 {"httpOnly", false},
                                 {"sameSite", "lax"},
                                 {"expires", 1000}});
  std::ofstream(path) << document.dump();

  CookieStore reopened(path);
  auto cookies = cookies_in(reopened.jar());
  // The three are session, dated and pathed. The assertion ends the test on a mismatch, before the
  // [] lookups below could insert empty entries for missing names.
  ASSERT_EQ(cookies.size(), 3u);
  EXPECT_EQ(reopened.loaded_count(), 3u);
  const auto& session = cookies["session"];
  EXPECT_EQ(session.value, "s-value");
  EXPECT_EQ(session.domain, "localhost");
  EXPECT_TRUE(session.secure && session.http_only);
  EXPECT_EQ(session.same_site, SOUP_SAME_SITE_POLICY_STRICT);
  EXPECT_EQ(session.expires, 0) << "still a session cookie";
  const auto& dated = cookies["dated"];
  EXPECT_EQ(dated.value, "d=value; with spaces");
  EXPECT_EQ(dated.domain, ".mavoli.com") << "domain cookies keep their leading dot";
  EXPECT_EQ(dated.same_site, SOUP_SAME_SITE_POLICY_NONE);
  // The cookie's one-hour age becomes a fixed date slightly after `in_an_hour` was read, hence the
  // five seconds of tolerance.
  EXPECT_NEAR(static_cast<double>(dated.expires), static_cast<double>(in_an_hour), 5.0);
  EXPECT_EQ(cookies["pathed"].path, "/api/x");
  EXPECT_FALSE(cookies.contains("stale"));
}

TEST(CookieStore, MissingFileIsCreatedEmptyWithItsFolder) {
  TempDir dir;
  // Neither a nor b exists yet, so the store has to create both levels.
  std::string path = dir.file("a/b/.cookies");
  CookieStore store(path);
  EXPECT_EQ(store.loaded_count(), 0u);
  // Read while the store is still open and unchanged, so opening it must be what creates the file.
  std::ifstream in(path);
  ASSERT_TRUE(in.good());
  json document = json::parse(in);
  EXPECT_EQ(document["version"], 1);
  EXPECT_TRUE(document["cookies"].empty());
}

TEST(CookieStore, DamagedFilesGiveAnEmptyStoreThatStillWorks) {
  // A well-formed entry for the last row, where it has to load although its neighbours are broken.
  const json good_entry = {{"name", "ok"},      {"value", "v"},      {"domain", "localhost"},
                           {"path", "/"},       {"secure", true},    {"httpOnly", false},
                           {"sameSite", "lax"}, {"expires", nullptr}};
  struct Row {
    const char* what;
    std::string contents;
    size_t loaded;
  } rows[] = {
      {"empty file", "", 0},
      {"garbage", "\x01\x02not json at all", 0},
      {"truncated", R"({"version":1,"cookies":[{"name":"a","value":"s3cr3t-value","dom)", 0},
      {"array at top", "[]", 0},
      {"unknown version", R"({"version":2,"cookies":[]})", 0},
      {"no cookie list", R"({"version":1})", 0},
      {"cookie list of the wrong type", R"({"version":1,"cookies":{}})", 0},
      {"netscape text format",
       "# Netscape HTTP Cookie File\nlocalhost\tFALSE\t/\tTRUE\t0\tsid\ts3cr3t-value\n", 0},
      // Bad entries are skipped one by one; good ones beside them still load.
      {"bad entries beside a good one",
       json{{"version", 1},
            {"cookies",
             {good_entry, 17, json{{"name", 5}}, json{{"name", "x"}, {"value", "s3cr3t-value"}},
              json{{"name", "y"}, {"value", "v"}, {"domain", ""}, {"path", "/"}},
              json{{"name", "z"}, {"value", "v"}, {"domain", "d"}, {"path", "/"}, {"expires", "soon"}}}}}
           .dump(),
       1},
  };
  // Created before the stores, so messages logged while they load the damaged files are caught.
  // Several rows carry the marker value that the last check of this test searches for.
  LogCapture log;
  for (const auto& row : rows) {
    TempDir dir;
    std::string path = dir.file(".cookies");
    std::ofstream(path) << row.contents;
    CookieStore store(path);
    EXPECT_EQ(store.loaded_count(), row.loaded) << row.what;
    EXPECT_EQ(cookies_in(store.jar()).size(), row.loaded) << row.what;
    // Usable: a change replaces the damaged file with a good one.
    soup_cookie_jar_add_cookie(store.jar(), make_cookie("fresh", "f", "localhost"));
    // The file is read straight afterwards, so the change must have been written by the time flush
    // returns.
    store.flush();
    std::ifstream in(path);
    json saved = json::parse(in, nullptr, false);
    ASSERT_TRUE(saved.is_object()) << row.what;
    // The entries that loaded plus the fresh one: 0 + 1 for the damaged files and 1 + 1 for the
    // row with a good entry.
    EXPECT_EQ(saved["cookies"].size(), row.loaded + 1) << row.what;
  }

  // A store that cannot be read at all (a folder in its place).
  TempDir dir;
  // A folder under the store's own file name can be neither read as a file nor replaced by one, so
  // both loading and saving fail.
  g_mkdir_with_parents(dir.file(".cookies").c_str(), 0700);
  CookieStore unreadable(dir.file(".cookies"));
  EXPECT_EQ(unreadable.loaded_count(), 0u);
  soup_cookie_jar_add_cookie(unreadable.jar(), make_cookie("kept", "in-memory", "localhost"));
  unreadable.flush();  // the write fails quietly; the jar stays valid
  EXPECT_EQ(cookies_in(unreadable.jar()).size(), 1u);

  // Searches the messages of the whole test, including those from rows whose damaged text held the
  // marker value.
  EXPECT_EQ(log.text().find("s3cr3t-value"), std::string::npos) << "a cookie value reached the log";
}

TEST(CookieStore, ChangesAreWrittenWithoutBeingAskedAndBurstsShareAWrite) {
  TempDir dir;
  std::string path = dir.file(".cookies");
  CookieStore store(path, 300ms);
  // Taken after opening, because creating the missing file may already count as a write.
  size_t writes_before = store.writes();
  for (int i = 0; i < 200; ++i) {
    // Distinct names keep the cookies from replacing one another, so the file must end up with
    // exactly 200.
    soup_cookie_jar_add_cookie(store.jar(),
                               make_cookie(("c" + std::to_string(i)).c_str(), "v", "localhost", 60));
  }
  // No flush is called: the store has to write by itself after its 300 ms delay. The file is
  // polled for up to 5 seconds, and a read that does not parse just means another try.
  ASSERT_TRUE(spin_until(
      [&] {
        std::ifstream in(path);
        json document = json::parse(in, nullptr, false);
        return document.is_object() && document["cookies"].size() == 200;
      },
      5000ms))
      << "the burst never reached the file";
  EXPECT_LE(store.writes() - writes_before, 3u) << "200 changes in a burst should share a write or two";
}

TEST(CookieStore, ChangesFromManyThreadsDuringWritesNeverDeadlock) {
  // The jar emits "changed" with its lock held while the writer reads the jar under that same lock;
  // a store that touched the jar from the signal would hang here.
  TempDir dir;
  std::string path = dir.file(".cookies");
  {
    // With no delay the store's own writes overlap the threads' changes as much as possible.
    CookieStore store(path, 0ms);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
      writers.emplace_back([&, t] {
        for (int i = 0; i < 150; ++i) {
          std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
          soup_cookie_jar_add_cookie(store.jar(), make_cookie(name.c_str(), "v", "localhost", 60));
          // Every tenth round saves directly, 15 times per thread and 60 times in total, on top of
          // the writes that the changes set off.
          if (i % 10 == 0) (void)store.save_now();
        }
      });
    }
    // The threads use the store by reference, so they must end before the block destroys it.
    for (auto& writer : writers) writer.join();
  }
  CookieStore reopened(path);
  // 4 threads x 150 names, t0-0 to t3-149, each different, so a smaller count means that a change
  // was lost.
  EXPECT_EQ(reopened.loaded_count(), 600u);
}

// Child side of the crash test: save forever, a new cookie each round.
int run_save_loop(const std::string& path) {
  CookieStore store(path, 0ms);
  // Numbering goes on from what the file already holds: with c0 to c11 loaded the next cookie is
  // c12. The names therefore stay without gaps across restarts, which the parent checks. The loop
  // has no exit and ends when the parent kills the process.
  for (size_t i = store.loaded_count();; ++i) {
    std::string name = "c" + std::to_string(i);
    std::string value(2000, 'v');  // makes each write take a little while
    soup_cookie_jar_add_cookie(store.jar(), make_cookie(name.c_str(), value.c_str(), "localhost", 3600));
    (void)store.save_now();
  }
}

TEST(CookieStore, AWriteKilledHalfWayLeavesAWholeFile) {
  TempDir dir;
  std::string path = dir.file(".cookies");
  // The path of the running test binary, started again below as the child.
  g_autofree char* self = g_file_read_link("/proc/self/exe", nullptr);
  ASSERT_NE(self, nullptr);
  // The fixed seed gives the same series of delays on each run, though the moment they hit within
  // a write still varies.
  std::mt19937 random(12345);
  size_t last_count = 0;
  for (int round = 0; round < 5; ++round) {
    std::vector<std::string> argv{self, kSaveLoopFlag, path};
    std::vector<char*> raw;
    for (auto& arg : argv) raw.push_back(arg.data());
    raw.push_back(nullptr);
    GPid child = 0;
    g_autoptr(GError) error = nullptr;
    // Without the do-not-reap flag GLib would collect the child itself, and the waitpid below
    // could not read how it ended.
    ASSERT_TRUE(g_spawn_async(nullptr, raw.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &child, &error))
        << error->message;
    // Wait until the child has written a few rounds past what it started from, then kill it at a
    // random moment, most likely in the middle of a write.
    bool progressed = spin_until(
        [&] {
          std::ifstream in(path);
          json document = json::parse(in, nullptr, false);
          // At least three more than the last round left, so the child has loaded the old file and
          // saved new cookies over it. The first round needs three cookies in total.
          return document.is_object() && document["cookies"].size() >= last_count + 3;
        },
        10000ms);
    // Between 0 and 39 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    // Killed and reaped before `progressed` is asserted, so a child that never saved is not left
    // running when the test stops there.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    g_spawn_close_pid(child);
    ASSERT_TRUE(progressed) << "the child never saved";
    // Makes sure the child was still saving when the signal came, and had not crashed or exited
    // earlier by itself.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    CookieStore store(path);
    auto cookies = cookies_in(store.jar());
    // The file was seen with this many cookies before the kill, so an interrupted write must not
    // take it back below that.
    ASSERT_GE(cookies.size(), last_count + 3) << "round " << round;
    // The child adds one cookie per round, so n cookies must be exactly c0 to c(n-1): with 7 in
    // the file, c0 to c6.
    for (size_t i = 0; i < cookies.size(); ++i) {
      EXPECT_TRUE(cookies.contains("c" + std::to_string(i))) << "hole at c" << i << " in round " << round;
    }
    last_count = cookies.size();
  }
  // Stale temp files of interrupted writes are cleared when the store opens.
  size_t leftovers = 0;
  // The last round opened a store after its kill, so the folder should be tidy by now. GLib leaves
  // out the . and .. entries, so whatever is not the cookie file counts as a leftover.
  g_autoptr(GDir) folder = g_dir_open(dir.path().c_str(), 0, nullptr);
  while (const char* name = g_dir_read_name(folder)) leftovers += std::string_view(name) != ".cookies";
  EXPECT_EQ(leftovers, 0u);
}

}  // namespace
}  // namespace mavoli

int main(int argc, char** argv) {
  // Checked before GoogleTest starts, so the child goes straight to its save loop and does not run
  // the tests again. The three arguments are the program, the flag and the path of the store.
  if (argc == 3 && std::string_view(argv[1]) == mavoli::kSaveLoopFlag) return mavoli::run_save_loop(argv[2]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
