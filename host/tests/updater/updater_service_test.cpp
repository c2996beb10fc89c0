// The updater's commands against a loopback HTTPS service with a test CA: checking, downloading
// with progress events, verifying and (through a recording installer) installing.
#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "command_router.h"
#include "glib_handles.h"
#include "updater_commands.h"
#include "updater_manifest.h"
#include "updater_test_support.h"

namespace mavoli {
namespace {

using nlohmann::json;
using testing::TempDir;

// Drives the updater commands end to end against an in-process HTTPS server that serves a manifest
// and package bytes. One shared Environment supplies the certificates, signing key, package and
// server, while each test builds its own UpdaterHarness with a fresh router and download folder.
// manifest() signs the package for the version and address it is given, the test hands the result
// to the server, and invoke() then runs the GLib main loop until the command answers. The server
// outlives the single test, so a test sets the manifest and package it relies on before invoking
// anything. Progress events and installer calls collect in the harness and are compared
// afterwards.
constexpr size_t kPackageSize = 300 * 1024 + 5;
constexpr const char* kPubDate = "2024-05-01T10:20:30Z";

// Stands in for the platform service: the manifest plus the package at three addresses.
class UpdateService {
 public:
  // The routes are registered and the port is bound before the listening thread starts, so
  // base_url() already holds the real port when the constructor returns.
  explicit UpdateService(const testing::ServerCertificate& certificate)
      : server_(certificate.certificate.c_str(), certificate.key.c_str()) {
    if (!server_.is_valid()) throw std::runtime_error("test HTTPS server did not start");
    server_.Get("/api/desktop-updates/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      // Handlers run on the server's threads. One lock over both fields keeps a request from
      // pairing the status of one set_manifest() call with the body of another.
      std::lock_guard lock(mutex_);
      res.status = manifest_status_;
      // A 204 answer carries no body by definition, so none is set even if an earlier test left
      // text in manifest_body_.
      if (manifest_status_ != 204) res.set_content(manifest_body_, "application/json");
    });
    server_.Get("/pkg/fixed.deb", [this](const httplib::Request&, httplib::Response& res) {
      // package() returns a copy made under the lock, so the lock is not held while the bytes go
      // out.
      res.set_content(package(), "application/octet-stream");
    });
    // Moved elsewhere on the same server: the manifest's address is the only one taken.
    server_.Get("/pkg/moved.deb", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/pkg/fixed.deb");
    });
    // A chunked body has no Content-Length, as with a package streamed through a proxy.
    server_.Get("/pkg/chunked.deb", [this](const httplib::Request&, httplib::Response& res) {
      // The provider captures its own copy of the bytes, so a set_package() call during the
      // transfer cannot change a body that is already partly sent.
      res.set_chunked_content_provider("application/octet-stream",
                                       [bytes = package()](size_t offset, httplib::DataSink& sink) {
                                         // The offset counts the bytes already sent. Once it
                                         // reaches the end, done() writes the closing chunk;
                                         // without it the client would keep waiting for more.
                                         if (offset >= bytes.size()) {
                                           sink.done();
                                           return true;
                                         }
                                         // For the 307205-byte package this gives 30 pieces of
                                         // 10000 bytes and a last one of 7205, at offset 300000.
                                         const size_t piece = std::min<size_t>(10000, bytes.size() - offset);
                                         return sink.write(bytes.data() + offset, piece);
                                       });
    });
    // Binding to any free port lets test runs share a machine without agreeing on a number.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~UpdateService() {
    // stop() makes the listen call return so that join() can finish. Destroying a std::thread that
    // is still joinable would terminate the program.
    server_.stop();
    thread_.join();
  }

  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  void set_manifest(int status, std::string body) {
    std::lock_guard lock(mutex_);
    manifest_status_ = status;
    manifest_body_ = std::move(body);
  }
  void set_package(std::string bytes) {
    std::lock_guard lock(mutex_);
    package_ = std::move(bytes);
  }

 private:
  std::string package() {
    std::lock_guard lock(mutex_);
    return package_;
  }

  httplib::SSLServer server_;
  std::thread thread_;
  int port_ = 0;
  // Guards the manifest status, manifest body and package, which tests change while server threads
  // read them. port_ needs no lock because it is written before the thread starts.
  std::mutex mutex_;
  // A server that was given no manifest answers 204, which the impostor in the trust test relies
  // on.
  int manifest_status_ = 204;
  std::string manifest_body_;
  std::string package_;
};

// What is costly to make and can be shared by all cases. dir is declared first and therefore
// destroyed last, after the service has stopped its thread. package_bytes stays as generated:
// tests that need altered bytes change a copy, since the cached signatures are valid for these
// bytes only.
struct Environment {
  TempDir dir;
  testing::TestCertificates certs;
  testing::MinisignKeyPair key;
  std::string package_bytes;
  std::unique_ptr<UpdateService> service;

  Environment() {
    certs = testing::make_test_certificates(dir.path());
    key = testing::make_minisign_key(dir.path(), "release");
    package_bytes = testing::sample_package_bytes(kPackageSize);
    service = std::make_unique<UpdateService>(certs.server);
  }

  // The package bytes signed with `trusted_comment`, prehashed as the release script signs them
  // unless `legacy`.
  std::string signature(const std::string& trusted_comment, bool legacy = false) {
    // The suffix gives a comment signed in both modes two cache entries, so a legacy request
    // cannot be answered with a prehashed signature.
    const std::string cache_key = trusted_comment + (legacy ? " (legacy)" : "");
    if (auto found = signatures.find(cache_key); found != signatures.end()) return found->second;
    // The number of cached signatures grows with each signing, so the files are named
    // signed-0.deb, signed-1.deb and so on without clashing.
    const auto signed_file = dir.path() / ("signed-" + std::to_string(signatures.size()) + ".deb");
    testing::write_file(signed_file, package_bytes);
    // In C++17 the right side of an assignment is evaluated first, so if signing throws, no empty
    // entry is left in the cache.
    return signatures[cache_key] = testing::minisign_sign(key, signed_file, trusted_comment, legacy);
  }

  // Maps a trusted comment, plus the legacy marker, to its signature. The package contents need
  // not be part of the key because they are the same for each entry.
  std::map<std::string, std::string> signatures;
};

Environment& environment() {
  static Environment shared;  // keys, CA and server are made once for the whole file
  return shared;
}

// How manifest() signs the package. The defaults give a signature that fits the release; the flow
// table overrides one field at a time to get signatures that are valid but unacceptable.
struct SignedAs {
  std::optional<std::string> trusted_comment;  // default: the one the release script writes
  bool legacy = false;
};

// Builds the manifest JSON for one release, signing the package on the way. By default the trusted
// comment is derived from the same version and URL that go into the manifest, so the two agree. It
// needs the running server's port, so it has to be called from within a test and not while static
// tables are built.
std::string manifest(const std::string& version, const std::string& package_path,
                     const std::string& pub_date = kPubDate, const SignedAs& signed_as = {},
                     std::optional<std::string> base_url = std::nullopt) {
  Environment& env = environment();
  const std::string url = base_url.value_or(env.service->base_url()) + package_path;
  const std::string comment = signed_as.trusted_comment.value_or(release_trusted_comment(version, url));
  // The platform key corresponds to the os_arch and package kind that UpdaterHarness sets. The
  // signature is a text of several lines, which base64 turns into a single string value.
  return json{{"version", version},
              {"notes", "Faster registers"},
              {"pub_date", pub_date},
              {"platforms",
               {{"linux-x86_64-deb",
                 {{"url", url},
                  {"signature", testing::base64_encode(env.signature(comment, signed_as.legacy))}}}}}}
      .dump();
}

// Keeps the answer of one command for the test to inspect. A command that resolves with JSON null
// still counts as answered, because the optional then holds a null value instead of being empty.
class RecordingReply : public CommandReply {
 public:
  void resolve(const json& value) override { resolved = value; }
  void reject(const std::string& message) override { rejected = message; }
  bool answered() const { return resolved.has_value() || rejected.has_value(); }

  std::optional<json> resolved;
  std::optional<std::string> rejected;
};

// One call of the installer hook. The contents are read during the call because the downloaded
// file is expected to be gone once the command has finished.
struct InstallCall {
  PackageKind kind;
  std::string contents;  // the file as the installer saw it
};

// One event as handed to the emit hook, with the window it was addressed to, so tests can check
// that progress goes to the window that asked.
struct Emitted {
  std::string window;
  std::string event;
  json payload;
};

// One host's worth of updater: router, trust in the test CA as the extra CA, recording hooks.
class UpdaterHarness {
 public:
  explicit UpdaterHarness(Status installer_result = {}, bool trust_test_ca = true,
                          const std::string& service_url = environment().service->base_url()) {
    Environment& env = environment();
    // Lets each command through whatever the caller or arguments, so that a rejection seen by a
    // test comes from the updater itself.
    router_.set_policy([](const CallerInfo&, std::string_view, const json&) { return std::string(); });
    UpdaterSettings settings;
    // base_url() ends without a slash, so one is added here; the resulting address has to match
    // the manifest route of UpdateService.
    settings.manifest_url = update_manifest_url(service_url + "/");
    // Without the extra CA only the system's trust applies, and the test server's certificate is
    // then refused.
    if (trust_test_ca) settings.extra_ca_file = env.certs.ca_file;
    settings.public_key = testing::read_file(env.key.public_key_file);
    settings.download_dir = download_dir();
    settings.package_kind = PackageKind::kDeb;
    settings.os_arch = "linux-x86_64";
    // The cases are written against this release, whatever version the build itself carries.
    settings.running_version = "0.2.12";
    // The hooks and the installer capture this harness by pointer, so it must stay in place and
    // outlive the router that holds them.
    UpdaterHooks hooks{[this](const std::string& window, const std::string& event, const json& payload) {
      events.push_back({window, event, payload});
    }};
    // Reads the package before calling done(), since the updater may remove the file once it
    // learns the result. done() runs synchronously with the result chosen by the test, so no
    // package manager is involved.
    auto installer = [this, installer_result](PackageKind kind, const SignedPackage& package, InstallDone done) {
      installs.push_back({kind, testing::read_file(package.file)});
      done(installer_result);
    };
    Status installed = install_updater(router_, settings, hooks, installer);
    if (!installed) throw std::runtime_error(installed.error());
  }

  // Only hands the command over and returns without running the main loop. That lets a test send a
  // second command while the first is still in progress.
  void dispatch(const std::string& command, std::shared_ptr<RecordingReply> reply,
                const std::string& window = "main") {
    router_.dispatch(CallerInfo{window, "app://localhost/index.html", true}, command, json::object(), reply);
  }

  // Dispatches and then runs the main loop until the reply is answered. A timeout is recorded as a
  // failure but does not stop the test, so callers still check which of resolved and rejected is
  // set.
  std::shared_ptr<RecordingReply> invoke(const std::string& command, const std::string& window = "main") {
    auto reply = std::make_shared<RecordingReply>();
    dispatch(command, reply, window);
    EXPECT_TRUE(testing::run_main_loop_until([&] { return reply->answered(); }))
        << command << " never answered";
    return reply;
  }

  // libsoup closes the dropped updater's connections on the main context; let it, so the test
  // server is not left waiting on them.
  ~UpdaterHarness() {
    // Replacing the router drops the installed commands while events and installs still exist,
    // because the hooks write to them.
    router_ = CommandRouter();
    // Handles only work that is already pending, without blocking. The limit of 1000 rounds keeps
    // a source that is always ready from hanging the test run.
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i)
      g_main_context_iteration(nullptr, FALSE);
  }

  std::filesystem::path download_dir() const { return downloads_.path() / "updates"; }

  std::vector<std::string> leftover_downloads() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code given, a folder that does not exist yet yields an end iterator instead
    // of an exception, so a case that downloads nothing reports no leftovers.
    for (const auto& entry : std::filesystem::directory_iterator(download_dir(), ignored))
      names.push_back(entry.path().filename());
    return names;
  }

  // Collects the events of the harness's whole life and is not cleared between commands, so
  // expect_progress() fits a harness that has run one download.
  std::vector<Emitted> events;
  std::vector<InstallCall> installs;

 private:
  // Declared before router_ so that the folder outlives the commands that use it.
  TempDir downloads_;
  CommandRouter router_;
};

// The progress events of one download, checked for order and arithmetic.
void expect_progress(const std::vector<Emitted>& events, std::uint64_t content_length, bool finished,
                     const std::string& window = "main") {
  // Stops here on an empty list, because the last check calls events.back().
  ASSERT_FALSE(events.empty());
  std::uint64_t received = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const Emitted& e = events[i];
    EXPECT_EQ(e.window, window);
    EXPECT_EQ(e.event, "updater://download-progress");
    const std::string kind = e.payload.at("event");
    if (i == 0) {
      ASSERT_EQ(kind, "Started");
      // A chunked answer announces no length, and the expected value is then 0.
      EXPECT_EQ(e.payload.at("data").at("contentLength"), content_length);
    } else if (kind == "Progress") {
      // The chunk sizes depend on how the network delivers the data, so only their sum is
      // compared.
      received += e.payload.at("data").at("chunkLength").get<std::uint64_t>();
    } else {
      // After the first event anything but Progress must be Finished, and it must come last. A
      // second Started or a repeated Finished fails here.
      EXPECT_EQ(kind, "Finished");
      EXPECT_EQ(i, events.size() - 1) << "Finished must be the last event";
    }
  }
  // Holds for rejected packages as well: the signature is judged after all 307205 bytes have
  // arrived.
  EXPECT_EQ(received, kPackageSize);
  EXPECT_EQ(events.back().payload.at("event") == "Finished", finished);
}

// One row of the flow table: what the server and installer do, followed by what the check and the
// install must answer. If check_error is set, the test ends after the check and the columns for
// the later steps are not looked at.
struct FlowCase {
  const char* name;
  int manifest_status;
  // A function, not a string, because manifest() needs the server and the signing key, and the
  // table is filled before any test runs.
  std::function<std::string()> manifest_body;
  bool tamper_package;  // serve bytes that differ from the signed ones
  Status installer_result;
  // Expectations.
  const char* check_error;       // non-empty: the check fails with this
  bool update_offered;           // the check answers a release
  bool package_streamed;         // progress events for the whole package
  bool reaches_installer;        // the installer is called (once)
  // Also used when the check offers nothing: the install command is still sent and must then ask
  // for a check first.
  const char* install_error;     // non-empty: download_and_install fails with this
  std::uint64_t content_length;  // announced in "Started"
};

// Has to stand before kFlows: objects in one source file are initialised in order, and the rows
// copy this one.
const Status kInstallerSucceeds{};

// Most rows differ from the plain successful update in one respect. Versions compare number by
// number, so 0.1.99 is lower than the running 0.2.12 although 99 is greater than 12. The rows with
// a foreign trusted comment have a signature that is cryptographically valid for the bytes: one
// names the right file but version 0.2.13, one the right version but another file, and one
// neither. They stream the whole package and must still stop short of the installer.
const FlowCase kFlows[] = {
    {"204 means nothing published", 204, [] { return std::string(); }, false, kInstallerSucceeds, "", false,
     false, false, "check for updates first", 0},
    {"server error", 500, [] { return std::string("{}"); }, false, kInstallerSucceeds, "HTTP 500", false,
     false, false, "", 0},
    {"equal version", 200, [] { return manifest("0.2.12", "/pkg/fixed.deb"); }, false, kInstallerSucceeds, "",
     false, false, false, "check for updates first", 0},
    {"lower version", 200, [] { return manifest("0.1.99", "/pkg/fixed.deb"); }, false, kInstallerSucceeds, "",
     false, false, false, "check for updates first", 0},
    {"malformed pub_date", 200, [] { return manifest("0.3.0", "/pkg/fixed.deb", "2024-13-01T00:00:00Z"); },
     false, kInstallerSucceeds, "pub_date", false, false, false, "", 0},
    {"update with a content length", 200, [] { return manifest("0.3.0", "/pkg/fixed.deb"); }, false,
     kInstallerSucceeds, "", true, true, true, "", kPackageSize},
    {"update without a content length", 200, [] { return manifest("0.3.0", "/pkg/chunked.deb"); }, false,
     kInstallerSucceeds, "", true, true, true, "", 0},
    {"tampered package is not installed", 200, [] { return manifest("0.3.0", "/pkg/fixed.deb"); }, true,
     kInstallerSucceeds, "", true, true, false, "signature verification failed", kPackageSize},
    {"package missing on the server", 200, [] { return manifest("0.3.0", "/pkg/missing.deb"); }, false,
     kInstallerSucceeds, "", true, false, false, "HTTP 404", 0},
    {"signature made for an older release", 200,
     [] { return manifest("0.3.0", "/pkg/fixed.deb", kPubDate, {"Mavoli 0.2.13 fixed.deb"}); }, false,
     kInstallerSucceeds, "", true, true, false, "does not name this release", kPackageSize},
    {"signature made for another file", 200,
     [] { return manifest("0.3.0", "/pkg/fixed.deb", kPubDate, {"Mavoli 0.3.0 mavoli_0.3.0_arm64.deb"}); },
     false, kInstallerSucceeds, "", true, true, false, "does not name this release", kPackageSize},
    {"signature without the release comment", 200,
     [] { return manifest("0.3.0", "/pkg/fixed.deb", kPubDate, {"timestamp:1714558830"}); }, false,
     kInstallerSucceeds, "", true, true, false, "does not name this release", kPackageSize},
    {"legacy signature", 200, [] { return manifest("0.3.0", "/pkg/fixed.deb", kPubDate, {std::nullopt, true}); },
     false, kInstallerSucceeds, "", true, true, false, "legacy signatures are not accepted", kPackageSize},
    {"redirected package address", 200, [] { return manifest("0.3.0", "/pkg/moved.deb"); }, false,
     kInstallerSucceeds, "", true, false, false, "redirects are not followed", 0},
    {"plain http package address", 200,
     [] {
       // Same host and port as the real service but with the http scheme, so the scheme alone
       // decides. The row expects the refusal from the check already, before any download.
       return manifest("0.3.0", "/pkg/fixed.deb", kPubDate, {},
                       "http://127.0.0.1:" + std::to_string(environment().service->port()));
     },
     false, kInstallerSucceeds, "not an https address", false, false, false, "", 0},
    {"installer failure is reported", 200, [] { return manifest("0.3.0", "/pkg/chunked.deb"); }, false,
     Failure{"installation failed: apt-get exited with status 100"}, "", true, true, true,
     "apt-get exited with status 100", 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FlowCase. Failures then show the row's name instead of a dump of its bytes.
void PrintTo(const FlowCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdateFlow : public ::testing::TestWithParam<FlowCase> {};

TEST_P(UpdateFlow, CheckThenDownloadAndInstall) {
  const FlowCase& c = GetParam();
  Environment& env = environment();
  std::string served = env.package_bytes;
  // Flips one bit of byte 153602. The length stays the same, so the announced size and the
  // progress sum still fit and only the signature can reveal the change.
  if (c.tamper_package) served[kPackageSize / 2] ^= 0x40;
  env.service->set_package(served);
  // The row's function runs here, which signs the package if that trusted comment has not been
  // used before.
  env.service->set_manifest(c.manifest_status, c.manifest_body());
  UpdaterHarness host(c.installer_result);

  auto check = host.invoke("updater.check");
  // An expectation is an empty literal when nothing should fail, so looking at its first character
  // is enough.
  if (*c.check_error) {
    ASSERT_TRUE(check->rejected.has_value()) << "answered " << check->resolved->dump();
    EXPECT_NE(check->rejected->find(c.check_error), std::string::npos) << *check->rejected;
    return;
  }
  ASSERT_TRUE(check->resolved.has_value()) << *check->rejected;
  if (c.update_offered) {
    // The extra parentheses keep the preprocessor from splitting the braced list into several
    // macro arguments at its commas.
    EXPECT_EQ(*check->resolved, (json{{"version", "0.3.0"},
                                      {"currentVersion", "0.2.12"},
                                      {"body", "Faster registers"},
                                      {"date", kPubDate}}));
  } else {
    EXPECT_TRUE(check->resolved->is_null()) << check->resolved->dump();
  }

  // Sent even if no update was offered, to see that the command refuses to run without one.
  auto install = host.invoke("updater.download_and_install");
  if (c.package_streamed) {
    // "Finished" means verified, so a tampered package never reports it.
    expect_progress(host.events, c.content_length, /*finished=*/c.reaches_installer);
  } else {
    EXPECT_TRUE(host.events.empty()) << host.events.size() << " progress events without a package";
  }

  if (!*c.install_error) {
    ASSERT_TRUE(install->resolved.has_value()) << *install->rejected;
    EXPECT_TRUE(install->resolved->is_null());
  } else {
    ASSERT_TRUE(install->rejected.has_value()) << "expected: " << c.install_error;
    EXPECT_NE(install->rejected->find(c.install_error), std::string::npos) << *install->rejected;
  }

  // Must be an ASSERT, since the lines below index the first call.
  ASSERT_EQ(host.installs.size(), c.reaches_installer ? 1u : 0u);
  if (c.reaches_installer) {
    EXPECT_EQ(host.installs[0].kind, PackageKind::kDeb);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary strings of 300 KB
    // each.
    EXPECT_TRUE(host.installs[0].contents == env.package_bytes) << "installer got different bytes";
  }
  // Applies to failures as much as to successes: a rejected or uninstalled package must not stay
  // behind. The index in the message is evaluated only if the list is not empty.
  EXPECT_TRUE(host.leftover_downloads().empty())
      << "download folder still holds " << host.leftover_downloads()[0];
}

// Row names contain spaces, which GoogleTest does not accept in test names, so case_name()
// converts them.
INSTANTIATE_TEST_SUITE_P(Updater, UpdateFlow, ::testing::ValuesIn(kFlows),
                         [](const ::testing::TestParamInfo<FlowCase>& info) {
                           return testing::case_name(info.param.name);
                         });

TEST(UpdaterCommands, DownloadAndInstallSeparately) {
  Environment& env = environment();
  env.service->set_package(env.package_bytes);
  env.service->set_manifest(200, manifest("0.3.0", "/pkg/fixed.deb"));
  UpdaterHarness host;

  auto early = host.invoke("updater.install");
  ASSERT_TRUE(early->rejected.has_value());
  EXPECT_NE(early->rejected->find("no downloaded update"), std::string::npos) << *early->rejected;

  ASSERT_TRUE(host.invoke("updater.check")->resolved.has_value());
  // Uses a window other than the default, so events sent to a fixed window would be noticed.
  auto download = host.invoke("updater.download", "window-2");
  ASSERT_TRUE(download->resolved.has_value()) << *download->rejected;
  expect_progress(host.events, kPackageSize, /*finished=*/true, "window-2");
  EXPECT_TRUE(host.installs.empty()) << "download alone must not install";
  EXPECT_EQ(host.leftover_downloads().size(), 1u) << "the verified package waits for install";

  // Comes from the main window although window-2 did the download: the kept package is not tied to
  // the window that fetched it.
  auto install = host.invoke("updater.install");
  ASSERT_TRUE(install->resolved.has_value()) << *install->rejected;
  ASSERT_EQ(host.installs.size(), 1u);
  EXPECT_TRUE(host.installs[0].contents == env.package_bytes);
  EXPECT_TRUE(host.leftover_downloads().empty());

  // The first install used up the package, so this one must be refused like the early one.
  auto again = host.invoke("updater.install");
  EXPECT_TRUE(again->rejected.has_value()) << "a package is installed once";
}

TEST(UpdaterCommands, SecondRequestWhileDownloadingIsRefused) {
  Environment& env = environment();
  env.service->set_package(env.package_bytes);
  env.service->set_manifest(200, manifest("0.3.0", "/pkg/chunked.deb"));
  UpdaterHarness host;
  ASSERT_TRUE(host.invoke("updater.check")->resolved.has_value());

  auto first = std::make_shared<RecordingReply>();
  // The main loop has not run since this call, so the first download is still open when the second
  // request is dispatched.
  host.dispatch("updater.download_and_install", first);
  auto second = host.invoke("updater.download_and_install");
  ASSERT_TRUE(second->rejected.has_value());
  EXPECT_NE(second->rejected->find("already being downloaded"), std::string::npos) << *second->rejected;

  // The refusal must not disturb the running download, which still completes and reaches the
  // installer exactly once.
  ASSERT_TRUE(testing::run_main_loop_until([&] { return first->answered(); }));
  EXPECT_TRUE(first->resolved.has_value()) << *first->rejected;
  EXPECT_EQ(host.installs.size(), 1u);
}

TEST(UpdaterCommands, PackageChangedOnDiskAfterDownloadIsNotInstalled) {
  Environment& env = environment();
  env.service->set_package(env.package_bytes);
  env.service->set_manifest(200, manifest("0.3.0", "/pkg/fixed.deb"));
  UpdaterHarness host;
  ASSERT_TRUE(host.invoke("updater.check")->resolved.has_value());
  ASSERT_TRUE(host.invoke("updater.download")->resolved.has_value());
  // The test takes the file's name from the folder itself, so it does not depend on how the
  // updater names downloads.
  const auto kept = host.leftover_downloads();
  ASSERT_EQ(kept.size(), 1u);

  std::string changed = env.package_bytes;
  // Changes one bit and keeps the length. The download has already been verified, so the rejection
  // below shows that install checks the signature again.
  changed[10] ^= 0x01;
  testing::write_file(host.download_dir() / kept[0], changed);

  auto install = host.invoke("updater.install");
  ASSERT_TRUE(install->rejected.has_value());
  EXPECT_NE(install->rejected->find("signature verification failed"), std::string::npos)
      << *install->rejected;
  EXPECT_TRUE(host.installs.empty());
  EXPECT_TRUE(host.leftover_downloads().empty());
}

TEST(UpdaterTrust, ExtraCaIsNeededAndOnlyVouchesForTheRightHost) {
  Environment& env = environment();
  // With 204 a working connection resolves to null, so a rejected check in this test points to the
  // certificate and not to the manifest.
  env.service->set_manifest(204, "");
  {
    UpdaterHarness system_trust_only(Status{}, /*trust_test_ca=*/false);
    auto check = system_trust_only.invoke("updater.check");
    ASSERT_TRUE(check->rejected.has_value()) << "a certificate from an unknown CA was accepted";
    EXPECT_NE(check->rejected->find("update check failed"), std::string::npos) << *check->rejected;
  }
  {
    // Same CA, but the certificate names another host than the one asked for.
    const auto other_host =
        testing::issue_server_certificate(env.certs, env.dir.path(), "other", "DNS:other.example");
    // Issued by the trusted CA but for other.example, while the harness connects to 127.0.0.1.
    // Declared before the harness so that the server outlives its client.
    UpdateService impostor(other_host);
    UpdaterHarness host(Status{}, /*trust_test_ca=*/true, impostor.base_url());
    auto check = host.invoke("updater.check");
    ASSERT_TRUE(check->rejected.has_value()) << "a certificate for another host was accepted";
  }
  // The control case: the same CA with a matching certificate succeeds, so the refusals above are
  // due to trust and host name.
  UpdaterHarness trusted;
  auto check = trusted.invoke("updater.check");
  ASSERT_TRUE(check->resolved.has_value()) << *check->rejected;
  EXPECT_TRUE(check->resolved->is_null());
}

TEST(UpdaterCommands, RefusesUnusableSettingsAtStartUp) {
  TempDir dir;
  const auto not_a_certificate = dir.path() / "ca.pem";
  testing::write_file(not_a_certificate, "not a certificate");
  // Valid settings that the rows spoil one at a time. The test dispatches no command and only asks
  // which ones are registered, so the address needs no server behind it.
  UpdaterSettings usable;
  usable.manifest_url = "https://127.0.0.1:1/api/desktop-updates/latest.json";
  usable.download_dir = dir.path() / "updates";

  struct Row {
    const char* name;
    std::function<void(UpdaterSettings&)> change;
    const char* expected_error;
  };
  const Row rows[] = {
      {"unreadable public key", [](UpdaterSettings& s) { s.public_key = "not a key"; },
       "invalid public key encoding"},
      {"unusable extra CA", [&](UpdaterSettings& s) { s.extra_ca_file = not_a_certificate; }, "extra CA"},
      {"malformed running version", [](UpdaterSettings& s) { s.running_version = "0.2"; }, "running version"},
  };
  for (const Row& row : rows) {
    CommandRouter router;
    // Each row starts from a fresh copy, so one row's damage does not carry over to the next.
    UpdaterSettings settings = usable;
    row.change(settings);
    Status installed = install_updater(router, settings, {}, system_package_installer(std::nullopt));
    ASSERT_FALSE(installed.ok()) << row.name;
    EXPECT_NE(installed.error().find(row.expected_error), std::string::npos)
        << row.name << ": " << installed.error();
    // A failed set-up must not leave a command behind that would run with unusable settings.
    EXPECT_FALSE(router.has("updater.check")) << row.name;
  }

  // The unspoiled settings must work, otherwise the rows above could be failing for a reason they
  // share.
  CommandRouter router;
  EXPECT_TRUE(install_updater(router, usable, {}, system_package_installer(std::nullopt)).ok())
      << "the built-in default public key must be usable";
  EXPECT_TRUE(router.has("updater.download_and_install"));
}

}  // namespace
}  // namespace mavoli
