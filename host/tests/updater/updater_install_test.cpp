// Package-kind detection and putting a package in place.
#include "updater_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "updater_platform.h"
#include "updater_test_support.h"

namespace mavoli {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Detection looks at the AppImage path first, then for the executable in the dpkg file list, and
// otherwise answers kNone.
TEST(PackageKind, DetectedFromAppImageVariableOrDpkgList) {
  TempDir dir;
  const auto bin = dir.path() / "usr" / "bin";
  std::filesystem::create_directories(bin);
  const auto executable = bin / "mavoli";
  write_file(executable, "binary");
  const auto linked = dir.path() / "mavoli-link";
  std::filesystem::create_symlink(executable, linked);

  // A dpkg list holds one path per line and names folders as well as files. The second list
  // contains the binary's folder but not the binary, so a match on a folder or on part of a path
  // would show up as a wrong kDeb.
  const auto listing = dir.path() / "mavoli.list";
  write_file(listing, "/.\n/usr\n" + bin.string() + "\n" + executable.string() + "\n/usr/share/doc/mavoli\n");
  const auto other_listing = dir.path() / "other.list";
  write_file(other_listing, "/.\n/usr/bin/other\n" + bin.string() + "\n");

  struct Row {
    const char* name;
    PackageKindProbe probe;
    PackageKind expected;
  };
  // Each probe holds the AppImage path, the executable and the list file, in that order. The first
  // row also has a matching list, which proves that the AppImage path takes precedence. The
  // symlink row needs the link resolved before the lookup, because the list names only the real
  // path.
  const Row rows[] = {
      {"$APPIMAGE wins",
       {std::string("/home/u/Mavoli.AppImage"), executable, listing},
       PackageKind::kAppImage},
      {"binary listed by dpkg", {std::nullopt, executable, listing}, PackageKind::kDeb},
      {"binary reached through a symlink", {std::nullopt, linked, listing}, PackageKind::kDeb},
      {"empty $APPIMAGE is ignored", {std::string(""), executable, listing}, PackageKind::kDeb},
      {"only the binary's folder is listed", {std::nullopt, executable, other_listing}, PackageKind::kNone},
      {"no dpkg list", {std::nullopt, executable, dir.path() / "absent.list"}, PackageKind::kNone},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(detect_package_kind(row.probe), row.expected) << row.name;
  }
}

std::vector<std::string> folder_entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  // Directory iteration has no defined order, so the names are sorted to make the comparison
  // stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AppImageReplace, SwapsTheFileAndLeavesNothingBehind) {
  TempDir dir;
  const auto apps = dir.path() / "apps";
  std::filesystem::create_directories(apps);
  const auto appimage = apps / "Mavoli.AppImage";
  write_file(appimage, "old version");
  ::chmod(appimage.c_str(), 0640);
  // The link lives outside the apps folder, so a listing of that folder shows just the AppImage
  // and whatever a replacement might leave beside it.
  const auto link = dir.path() / "Mavoli-link";
  std::filesystem::create_symlink(appimage, link);
  const auto package = dir.path() / "download.AppImage";
  write_file(package, "new version");

  // Through the symlink, as $APPIMAGE may be: the file it points at is replaced, the link stays.
  ASSERT_TRUE(replace_appimage(link, package).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(read_file(appimage), "new version");
  // The mode has to survive the swap: 0640 combined with execute for all, 0111, gives 0751. The
  // mask 0777 strips the file-type bits that stat reports in the same field.
  struct stat st {};
  ASSERT_EQ(::stat(appimage.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0751u) << "keeps the old permissions and adds execute for all";
  EXPECT_EQ(folder_entries(apps), std::vector<std::string>{"Mavoli.AppImage"});

  // A package that cannot be read changes nothing and leaves no temporary file.
  Status failed = replace_appimage(appimage, dir.path() / "missing.AppImage");
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error().find("missing.AppImage"), std::string::npos) << failed.error();
  EXPECT_EQ(read_file(appimage), "new version");
  EXPECT_EQ(folder_entries(apps), std::vector<std::string>{"Mavoli.AppImage"});

  // The target must already exist; a replacement doesn't create an AppImage at a new path.
  EXPECT_FALSE(replace_appimage(dir.path() / "absent.AppImage", package).ok());
}

// Turns a callback-style install into a plain return value. `start` receives a callback that
// stores the status, and the main loop runs until it is stored. An empty result means that no
// answer came, so callers assert has_value() before they read the status.
std::optional<Status> wait_for_status(const std::function<void(InstallDone)>& start) {
  std::optional<Status> result;
  start([&](Status status) { result = std::move(status); });
  testing::run_main_loop_until([&] { return result.has_value(); });
  return result;
}

// The length is given because the text contains a NUL byte, at which a plain C string would end;
// 12 covers the 11 written bytes and the literal's own terminator. "\x7f" stands apart from "ELF"
// because E is a hex digit and would be read as part of the escape.
const std::string kElf = std::string(
                             "\x7f"
                             "ELF\x02\x01\x01\0AI\x02",
                             12) +
                         " new program";
// Just the head of a Debian package: the ar signature followed by the debian-binary member. That
// is enough for the format check, which doesn't need a complete archive.
const std::string kDeb = "!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n";

TEST(SystemInstaller, RefusesAnUnknownPackageKind) {
  TempDir dir;
  const auto package = dir.path() / "p.deb";
  write_file(package, "x");
  auto installer = system_package_installer(std::nullopt);
  auto result =
      wait_for_status([&](InstallDone done) { installer(PackageKind::kNone, SignedPackage{package, "", ""}, std::move(done)); });
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(result->error(), "cannot install: unknown package kind");

  // The content is a valid AppImage head, so the refusal comes from the missing target path and
  // not from the format check.
  const auto elf = dir.path() / "p.AppImage";
  write_file(elf, kElf);
  auto appimage =
      wait_for_status([&](InstallDone done) { installer(PackageKind::kAppImage, SignedPackage{elf, "", ""}, std::move(done)); });
  ASSERT_TRUE(appimage.has_value());
  ASSERT_FALSE(appimage->ok());
  EXPECT_EQ(appimage->error(), "cannot install: the AppImage's own path is unknown");
}

TEST(SystemInstaller, AppImageKindReplacesTheConfiguredFile) {
  TempDir dir;
  const auto appimage = dir.path() / "Mavoli.AppImage";
  write_file(appimage, "old");
  const auto package = dir.path() / "new.AppImage";
  write_file(package, kElf);
  auto installer = system_package_installer(appimage);
  // Signature and comment are empty because replacing an AppImage succeeds without them; the file
  // goes to the path the installer was created with.
  auto result =
      wait_for_status([&](InstallDone done) { installer(PackageKind::kAppImage, SignedPackage{package, "", ""}, std::move(done)); });
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->ok()) << result->error();
  EXPECT_EQ(read_file(appimage), kElf);
}

TEST(SystemInstaller, PackageOfTheWrongKindIsNeverPutInPlace) {
  TempDir dir;
  // Kind and content must agree. The ar signature alone is not enough, as the row with
  // "data.tar.xz" as its first member shows, and empty or cut-off content is refused like foreign
  // content.
  const struct {
    PackageKind kind;
    std::string content;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {PackageKind::kDeb, kDeb, nullptr},
      {PackageKind::kAppImage, kElf, nullptr},
      {PackageKind::kAppImage, kDeb, "cannot install: the downloaded package is not an AppImage"},
      {PackageKind::kDeb, kElf, "cannot install: the downloaded package is not a Debian package"},
      {PackageKind::kDeb, "!<arch>\ndata.tar.xz",
       "cannot install: the downloaded package is not a Debian package"},
      {PackageKind::kDeb, "", "cannot install: the downloaded package is not a Debian package"},
      {PackageKind::kAppImage,
       "\x7f"
       "EL",
       "cannot install: the downloaded package is not an AppImage"},
      {PackageKind::kNone, kDeb, "cannot install: unknown package kind"},
  };
  int index = 0;
  for (const auto& row : cases) {
    // The index moves on here, before any message is printed, so a failure on file p0 is reported
    // with the number 1.
    const auto package = dir.path() / ("p" + std::to_string(index++));
    write_file(package, row.content);
    const Status checked = check_package_format(row.kind, package);
    if (row.error) {
      ASSERT_FALSE(checked.ok()) << index;
      EXPECT_EQ(checked.error(), row.error) << index;
    } else {
      EXPECT_TRUE(checked.ok()) << index << ": " << checked.error();
    }
  }
  // A file that can't be read is a failure as well, not a pass for lack of evidence.
  EXPECT_FALSE(check_package_format(PackageKind::kDeb, dir.path() / "missing.deb").ok());

  // Through the installer: a .deb offered to an AppImage copy leaves the AppImage as it was.
  const auto appimage = dir.path() / "Mavoli.AppImage";
  write_file(appimage, kElf);
  const auto deb = dir.path() / "update.deb";
  write_file(deb, kDeb);
  auto installer = system_package_installer(appimage);
  // The kind says AppImage while the content is a Debian package, so the refusal has to come
  // before the target is touched.
  auto result =
      wait_for_status([&](InstallDone done) { installer(PackageKind::kAppImage, SignedPackage{deb, "", ""}, std::move(done)); });
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->ok());
  EXPECT_EQ(read_file(appimage), kElf);
}

TEST(DebInstall, ElevatesOnlyWhenNotRootAndPassesEachValueAsOneArgument) {
  // The values contain a space, a semicolon, a command substitution and a newline. Each must
  // arrive as one unchanged list element, since the command is an argument list and is not quoted
  // for a shell.
  const SignedPackage package{"/var/cache/mavoli/updates/mavoli-update-ab c;rm -rf.deb", "sig $(x)\nline",
                              "Mavoli 0.3.0 mavoli_0.3.0_amd64.deb"};
  // The order is program, step option, package file, signature, trusted comment. Without root
  // rights the same list is put behind pkexec, so both forms run the same step.
  const std::vector<std::string> step{"/usr/bin/mavoli", kInstallStepOption, package.file, package.signature,
                                      package.trusted_comment};
  std::vector<std::string> elevated{"/usr/bin/pkexec"};
  elevated.insert(elevated.end(), step.begin(), step.end());
  EXPECT_EQ(deb_install_command("/usr/bin/mavoli", package, /*running_as_root=*/false), elevated);
  EXPECT_EQ(deb_install_command("/usr/bin/mavoli", package, /*running_as_root=*/true), step);
  // pkexec and apt-get want absolute paths.
  const auto relative = deb_install_command("bin/mavoli", {"updates/p.deb", "s", "c"}, true);
  // With the root form there is no pkexec in front: element 0 is the program, 1 the step option
  // and 2 the package file.
  EXPECT_TRUE(std::filesystem::path(relative[0]).is_absolute()) << relative[0];
  EXPECT_TRUE(std::filesystem::path(relative[2]).is_absolute()) << relative[2];
}

// The install step runs as root on a copy it made where only root can write, checked again there:
// whatever happens to the downloaded file while the administrator prompt waits, only the signed
// release is installed.
TEST(DebInstall, StagesAndVerifiesACopyOnlyRootCanChange) {
  // The staged folder must belong to user 0, which an ordinary user's process can't bring about,
  // so the test is skipped without root.
  if (::geteuid() != 0) GTEST_SKIP() << "staging checks folder ownership by root";
  TempDir dir;
  // Only the public half of this key is handed to the staging step. The second key makes
  // well-formed signatures that must still be refused.
  const auto key = testing::make_minisign_key(dir.path(), "release");
  const std::string key_text = testing::read_file(key.public_key_file);
  const auto other_key = testing::make_minisign_key(dir.path(), "other");
  const std::string deb_bytes = std::string("!<arch>\ndebian-binary   ") + testing::sample_package_bytes(70000);
  const auto package = dir.path() / "mavoli_0.3.0_amd64.deb";
  testing::write_file(package, deb_bytes);
  const std::string comment = "Mavoli 0.3.0 mavoli_0.3.0_amd64.deb";
  const std::string signature = testing::minisign_sign(key, package, comment);
  const auto staging = dir.path() / "staging";

  auto staged = stage_verified_package({package, signature, comment}, key_text, staging);
  ASSERT_TRUE(staged.ok()) << staged.error();
  EXPECT_EQ(staged->parent_path().parent_path(), staging);
  EXPECT_EQ(testing::read_file(*staged), deb_bytes);
  struct stat info {};
  ASSERT_EQ(::stat(staged->parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);
  // Mask 077 picks the group and other bits: a folder with mode 0700 gives 0 and passes, while
  // 0755 gives 055 and fails.
  EXPECT_EQ(info.st_mode & 077, 0u);

  const std::string other_signature = testing::minisign_sign(other_key, package, comment);
  const std::string legacy_signature = testing::minisign_sign(key, package, comment, /*legacy=*/true);
  // The first row is signed with the wrong key and the second in the legacy format. The third has
  // a good signature, but the expected comment names 0.3.1 while the signed one names 0.3.0, so a
  // genuine older release can't stand in for a newer one.
  const std::vector<std::pair<std::string, SignedPackage>> refusals = {
      {"staged package failed verification", {package, other_signature, comment}},
      {"legacy signatures are not accepted", {package, legacy_signature, comment}},
      {"does not name this release", {package, signature, "Mavoli 0.3.1 mavoli_0.3.0_amd64.deb"}},
  };
  for (const auto& [error, signed_package] : refusals) {
    // All refusals use the same staging folder as the good copy, so that the count at the end
    // would reveal anything they left.
    auto refused = stage_verified_package(signed_package, key_text, staging);
    ASSERT_FALSE(refused.ok()) << error;
    EXPECT_NE(refused.error().find(error), std::string::npos) << refused.error();
  }

  // Swapped after the download was verified: the copy is what gets checked.
  testing::write_file(package, std::string("!<arch>\ndebian-binary   ") + "an older release");
  auto swapped = stage_verified_package({package, signature, comment}, key_text, staging);
  ASSERT_FALSE(swapped.ok());
  EXPECT_NE(swapped.error().find("staged package failed verification"), std::string::npos) << swapped.error();

  // A staging folder others can reach is refused.
  const auto open_parent = dir.path() / "open";
  std::filesystem::create_directories(open_parent);
  // The mode is set explicitly because the umask would normally take the write bits away from a
  // newly created folder.
  ASSERT_EQ(::chmod(open_parent.c_str(), 0777), 0);
  // The staging folder doesn't exist yet; a parent that others can write to is reason enough to
  // refuse. The package still holds the swapped content here, so this error also shows that the
  // folder is judged before the signature.
  auto exposed = stage_verified_package({package, signature, comment}, key_text, open_parent / "staging");
  ASSERT_FALSE(exposed.ok());
  EXPECT_NE(exposed.error().find("not a folder only root can change"), std::string::npos) << exposed.error();

  // Nothing refused stays behind; only the one good copy is there.
  size_t entries = 0;
  // Folders add 0 and regular files add 1. One good copy, three refusals and the swapped package
  // went through this folder, and only the first may remain.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(staging)) entries += entry.is_regular_file();
  EXPECT_EQ(entries, 1u);
}

// The message is built from the program's base name, its exit status and the last line it wrote to
// stderr. With two lines and status 100, only "E: Unsupported file p.deb" is quoted; with no
// output the message ends after the status. A program that can't be started is reported through
// the same callback.
TEST(RunCommand, ReportsExitStatusAndLastErrorLine) {
  struct Row {
    std::vector<std::string> argv;
    const char* expected_error;  // empty: success
  };
  const Row rows[] = {
      {{"/bin/true"}, ""},
      {{"/bin/sh", "-c", "echo 'Reading package lists' >&2; echo 'E: Unsupported file p.deb' >&2; exit 100"},
       "installation failed: sh exited with status 100: E: Unsupported file p.deb"},
      {{"/bin/sh", "-c", "exit 3"}, "installation failed: sh exited with status 3"},
      {{"/nonexistent/apt-get", "install"}, "installation failed: cannot run apt-get"},
  };
  for (const Row& row : rows) {
    auto result = wait_for_status([&](InstallDone done) { run_command(row.argv, std::move(done)); });
    ASSERT_TRUE(result.has_value()) << row.argv.back() << ": no answer";
    if (!*row.expected_error) {
      EXPECT_TRUE(result->ok()) << result->error();
    } else {
      ASSERT_FALSE(result->ok()) << row.argv.back();
      // rfind with position 0 tests for a prefix, so any text after the expected part is left
      // open.
      EXPECT_EQ(result->error().rfind(row.expected_error, 0), 0u) << result->error();
    }
  }
}

}  // namespace
}  // namespace mavoli
