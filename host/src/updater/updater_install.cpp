/*
 * Puts a package in place in one of two ways once its leading bytes match its kind. A .deb goes
 * through a second process: the installer builds an argv that starts this same executable again,
 * through pkexec unless already root, and that process copies the package, verifies the copy and
 * hands it to apt-get. An AppImage is replaced from a worker thread by writing a temporary file
 * and renaming it over the target. Errors travel as Failure values to the InstallDone callback;
 * across the process boundary they become an exit status and the last line of standard error.
 */
#include "updater_install.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "glib_handles.h"
#include "minisign.h"
#include "updater_worker.h"

namespace mavoli {
namespace {

// One buffer of this size is reused for a whole copy, so memory use does not grow with the
// package.
constexpr size_t kCopyChunkBytes = 256 * 1024;
// pkexec's own exit statuses when the user dismissed or was refused the authorisation prompt.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;

// The error number comes in by value, so neither the string building here nor the cleanup in a
// discard lambda can change what is reported.
Failure errno_failure(const std::string& action, const std::filesystem::path& path, int error_number) {
  return Failure{"cannot " + action + " " + path.string() + ": " + std::strerror(error_number)};
}

// write() may take fewer bytes than asked, so the loop moves past what was taken and goes on until
// nothing is left: with 10 bytes and a first write of 4, the next call gets data + 4 and size 6. A
// size of 0 succeeds without a call. The Failure holds only the system's text; callers add the
// path.
Status write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      // EINTR means a signal came before anything was written, so the same range is simply tried
      // again.
      if (errno == EINTR) continue;
      return Failure{std::strerror(errno)};
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return {};
}

// Writes at to_fd's current offset and leaves the descriptor open: the caller still has to flush
// and close it. `to` serves only the error text.
Status copy_contents(const std::filesystem::path& from, int to_fd, const std::filesystem::path& to) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return errno_failure("read", from, errno);
  std::vector<char> buffer(kCopyChunkBytes);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_failure("read", from, errno);
    }
    // read() gives 0 at end of file, so an empty source succeeds with nothing written.
    if (n == 0) return {};
    if (Status written = write_all(to_fd, buffer.data(), static_cast<size_t>(n)); !written)
      return Failure{"cannot write " + to.string() + ": " + written.error()};
  }
}

// fsync on a file does not cover the directory entry that names it. A rename survives a crash for
// certain only after the directory itself is flushed.
Status sync_directory(const std::filesystem::path& directory) {
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) return errno_failure("flush", directory, errno);
  return {};
}

// Trailing line ends and spaces go first, otherwise the usual final newline would make the last
// line empty: "E: one\nE: two\n" gives "E: two". Null or blank input gives "". The result is a
// copy because the view points into the GBytes.
std::string last_line(GBytes* bytes) {
  gsize size = 0;
  const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
  std::string_view rest(data ? data : "", data ? size : 0);
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r' || rest.back() == ' '))
    rest.remove_suffix(1);
  const size_t newline = rest.rfind('\n');
  return std::string(newline == std::string_view::npos ? rest : rest.substr(newline + 1));
}

// Carries the callback across the asynchronous wait. run_command releases it to GLib as a raw
// pointer and on_command_finished takes it back, so it is freed exactly once.
struct RunningCommand {
  std::string program;
  InstallDone done;
};

void on_command_finished(GObject* source, GAsyncResult* result, gpointer data) {
  // Owning the pointer from the first line frees it on every return below.
  std::unique_ptr<RunningCommand> command(static_cast<RunningCommand*>(data));
  GSubprocess* process = G_SUBPROCESS(source);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) err_bytes = nullptr;
  // This fails only when the exchange with the process fails; a command that ran and exited with
  // an error passes, which is why the exit is examined separately.
  if (!g_subprocess_communicate_finish(process, result, nullptr, &err_bytes, &error)) {
    command->done(Failure{"installation failed: " + command->program + ": " + error->message});
    return;
  }
  // An exit status exists only after a normal exit, so death by a signal must be ruled out before
  // asking for it.
  if (!g_subprocess_get_if_exited(process)) {
    command->done(Failure{"installation failed: " + command->program + " was killed"});
    return;
  }
  const int status = g_subprocess_get_exit_status(process);
  if (status == 0) {
    command->done({});
    return;
  }
  // The two statuses have this meaning for pkexec alone. `program` is the bare file name, so
  // "/usr/bin/pkexec" matches here, while another command that exits with 127 gets the general
  // message.
  if (command->program == "pkexec" && (status == kPkexecDismissed || status == kPkexecNotAuthorised)) {
    command->done(Failure{"installation failed: administrator authorisation was not given"});
    return;
  }
  std::string message =
      "installation failed: " + command->program + " exited with status " + std::to_string(status);
  if (std::string detail = last_line(err_bytes); !detail.empty()) message += ": " + detail;
  command->done(Failure{message});
}

}  // namespace

// The order from `program` on must match what run_install_step reads: pkexec drops its own name,
// so the step sees five arguments with the option at index 1. The signature may hold spaces and
// line breaks, since each element reaches the program as one argument.
std::vector<std::string> deb_install_command(const std::filesystem::path& program, const SignedPackage& package,
                                             bool running_as_root) {
  // Absolute program paths: the install runs with elevated rights and must not depend on $PATH.
  std::vector<std::string> argv;
  if (!running_as_root) argv.push_back("/usr/bin/pkexec");
  // pkexec changes the working directory, so a relative path would name something else by the time
  // the step runs.
  argv.push_back(std::filesystem::absolute(program).string());
  argv.push_back(kInstallStepOption);
  argv.push_back(std::filesystem::absolute(package.file).string());
  argv.push_back(package.signature);
  argv.push_back(package.trusted_comment);
  return argv;
}

// The order carries the guarantee: close the folders, copy, flush, then verify the copy and not
// the source. On success the caller owns the copy and its fresh folder and must remove both; a
// failure after that folder was made removes them here.
Expected<std::filesystem::path> stage_verified_package(const SignedPackage& package, std::string_view public_key,
                                                       const std::filesystem::path& staging_root) {
  std::error_code error;
  std::filesystem::create_directories(staging_root, error);
  if (error) return Failure{"cannot create " + staging_root.string() + ": " + error.message()};
  // create_directories leaves the mode to the umask and does not touch a folder that already
  // exists, so the mode is set explicitly.
  if (::chmod(staging_root.c_str(), 0700) != 0) return errno_failure("close", staging_root, errno);
  // Every folder from the staging root up must be root's and closed to others, or someone else
  // could still replace the copy between its check and its install.
  for (auto folder = staging_root; ; folder = folder.parent_path()) {
    struct stat info {};
    // lstat does not follow a symlink, so a link in this chain fails the S_ISDIR test below.
    if (::lstat(folder.c_str(), &info) != 0) return errno_failure("inspect", folder, errno);
    // Group or world write is accepted with the sticky bit, as on a /tmp of mode 1777, because
    // others cannot rename or delete root's entries there. The staging root itself must have no
    // group or other bits at all.
    const bool others_may_write = (info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX);
    if (!S_ISDIR(info.st_mode) || info.st_uid != 0 || others_may_write ||
        (folder == staging_root && (info.st_mode & 077))) {
      return Failure{"cannot stage the update: " + folder.string() + " is not a folder only root can change"};
    }
    // "/" is its own parent, which ends the walk. A relative root ends in an empty path, where
    // lstat fails and staging is refused.
    if (folder == folder.parent_path()) break;
  }

  // g_mkdtemp_full writes the chosen name over the XXXXXX in this string, so the folder path is
  // taken from it only after the call.
  std::string folder_template = (staging_root / "mavoli-update-XXXXXX").string();
  if (!g_mkdtemp_full(folder_template.data(), 0700)) return errno_failure("create a folder in", staging_root, errno);
  const std::filesystem::path folder = folder_template;
  const std::filesystem::path copy = folder / package.file.filename();
  // The file goes first because rmdir removes only an empty folder. Results are ignored, as the
  // copy may not exist yet.
  auto discard = [&](Failure failure) -> Expected<std::filesystem::path> {
    g_unlink(copy.c_str());
    g_rmdir(folder.c_str());
    return failure;
  };

  // O_NOFOLLOW refuses a package path whose last part is a symlink, so root is not led to read
  // another file. O_EXCL on the copy demands a newly created file.
  UniqueFd in(::open(package.file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in.valid()) return discard(errno_failure("read", package.file, errno));
  UniqueFd out(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return discard(errno_failure("write", copy, errno));
  std::vector<char> buffer(kCopyChunkBytes);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return discard(errno_failure("read", package.file, errno));
    if (n == 0) break;
    if (Status written = write_all(out.get(), buffer.data(), static_cast<size_t>(n)); !written)
      return discard(Failure{"cannot write " + copy.string() + ": " + written.error()});
  }
  // Flushing here also brings out delayed write errors before the copy is read back for
  // verification.
  if (::fsync(out.get()) != 0) return discard(errno_failure("flush", copy, errno));

  // From here on only the copy counts: it is checked as if it had just been downloaded.
  auto key = parse_minisign_public_key(public_key);
  if (!key) return discard(Failure{"the built-in update key: " + key.error()});
  auto signature = parse_minisign_signature(package.signature);
  if (!signature) return discard(Failure{signature.error()});
  if (signature->algorithm != MinisignAlgorithm::kPrehashed)
    return discard(Failure{"legacy signatures are not accepted"});
  if (Status verified = verify_minisign_file(key.value(), signature.value(), copy); !verified)
    return discard(Failure{"the staged package failed verification: " + verified.error()});
  if (signature->trusted_comment != package.trusted_comment)
    return discard(Failure{"the staged package's trusted comment does not name this release"});
  // The caller's earlier format check looked at the download, not at this copy, so it is repeated.
  if (Status format = check_package_format(PackageKind::kDeb, copy); !format) return discard(Failure{format.error()});
  return copy;
}

int run_install_step(const std::vector<std::string>& args, std::string_view public_key) {
  auto fail = [](const std::string& message) {
    std::fprintf(stderr, "mavoli: %s\n", message.c_str());
    return 1;
  };
  // Five counts the program name, the option and the three values.
  if (args.size() != 5 || args[1] != kInstallStepOption)
    return fail(std::string("usage: mavoli ") + kInstallStepOption + " PACKAGE SIGNATURE TRUSTED_COMMENT");
  if (::geteuid() != 0) return fail("the install step must run as root");
  auto staged = stage_verified_package(SignedPackage{args[2], args[3], args[4]}, public_key,
                                       "/var/cache/mavoli/updates");
  if (!staged) return fail(staged.error());
  // apt-get resolves the package's dependencies; it only treats the argument as a file when it
  // holds a slash, and the staged path is absolute.
  const char* apt_argv[] = {"/usr/bin/apt-get", "install", "-y", staged->c_str(), nullptr};
  g_autoptr(GError) error = nullptr;
  int wait_status = 0;
  // With no output pointers apt-get inherits this process's standard error, so its last line
  // reaches the pipe that run_command reads.
  const bool ran = g_spawn_sync(nullptr, const_cast<char**>(apt_argv), nullptr, G_SPAWN_CHILD_INHERITS_STDIN,
                                nullptr, nullptr, nullptr, nullptr, &wait_status, &error);
  // Removal comes before the outcome is looked at, so the staged copy goes whether apt-get ran,
  // failed or never started.
  g_unlink(staged->c_str());
  g_rmdir(staged->parent_path().c_str());
  if (!ran) return fail(std::string("cannot run apt-get: ") + error->message);
  // wait_status is the raw wait value: an exit with 100 arrives as 25600, and WEXITSTATUS turns it
  // back into 100.
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return fail("apt-get ended abnormally");
}

Status replace_appimage(const std::filesystem::path& appimage, const std::filesystem::path& package) {
  std::error_code error;
  // $APPIMAGE may be a symlink to the real file; replace the file, keep the link.
  const auto target = std::filesystem::canonical(appimage, error);
  if (error) return Failure{"cannot replace " + appimage.string() + ": " + error.message()};
  struct stat target_stat {};
  if (::stat(target.c_str(), &target_stat) != 0) return errno_failure("replace", target, errno);

  const auto directory = target.parent_path();
  // The temporary file has to share the target's directory, since rename cannot cross file
  // systems. For /opt/M.AppImage it is /opt/.M.AppImage.update- plus six random characters.
  std::string temp_path = (directory / ("." + target.filename().string() + ".update-XXXXXX")).string();
  UniqueFd out(g_mkstemp_full(temp_path.data(), O_WRONLY | O_CLOEXEC, 0700));
  if (!out.valid()) return errno_failure("write beside", target, errno);

  auto discard = [&](Failure failure) -> Status {
    out.reset();
    g_unlink(temp_path.c_str());
    return failure;
  };
  if (Status copied = copy_contents(package, out.get(), temp_path); !copied)
    return discard(Failure{copied.error()});
  // Keeps the old permission bits and adds execute for everyone: 0640 becomes 0751. The mask drops
  // setuid, setgid and sticky bits, and fchmod is not subject to the umask.
  if (::fchmod(out.get(), (target_stat.st_mode & 0777) | 0111) != 0)
    return discard(errno_failure("make executable", temp_path, errno));
  // Data must be on disk before the rename, or a crash could leave the final name on an incomplete
  // file. The explicit close is checked too, since a write error may surface only there.
  if (::fsync(out.get()) != 0) return discard(errno_failure("flush", temp_path, errno));
  if (!out.close()) return discard(errno_failure("write", temp_path, errno));
  if (::rename(temp_path.c_str(), target.c_str()) != 0)
    return discard(errno_failure("replace", target, errno));
  // The new file is already in place here, so an error means the replacement may not be durable
  // yet, not that the old file is still there.
  return sync_directory(directory);
}

// argv must not be empty, because its first element names the program. The pointer array borrows
// the strings, which are needed only until the process has started.
void run_command(const std::vector<std::string>& argv, InstallDone done) {
  std::vector<const char*> c_argv;
  for (const auto& arg : argv) c_argv.push_back(arg.c_str());
  c_argv.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  // Standard input stays /dev/null, so a package that would prompt fails instead of hanging unseen.
  g_autoptr(GSubprocess) process = g_subprocess_newv(
      c_argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE),
      &error);
  const std::string program = std::filesystem::path(argv.front()).filename().string();
  if (!process) {
    // A failed start calls `done` before run_command returns; otherwise it is called later from
    // the main context.
    done(Failure{"installation failed: cannot run " + program + ": " + error->message});
    return;
  }
  auto command = std::make_unique<RunningCommand>(RunningCommand{program, std::move(done)});
  // The pending operation keeps its own reference to the process, so the local one may go at the
  // end of this scope.
  g_subprocess_communicate_async(process, nullptr, nullptr, on_command_finished, command.release());
}

Status check_package_format(PackageKind kind, const std::filesystem::path& package) {
  constexpr std::string_view kDebStart = "!<arch>\ndebian-binary";
  // The literal is split because a hex escape takes every hex digit that follows, and the E would
  // be read as part of it.
  constexpr std::string_view kElfStart =
      "\x7f"
      "ELF";
  // 21 bytes are read, 8 for the ar magic and 13 for the member name; the ELF test needs only the
  // first 4.
  std::string start(kDebStart.size(), '\0');
  std::ifstream in(package, std::ios::binary);
  if (!in) return Failure{"cannot install: cannot read " + package.string()};
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  // A file shorter than that is cut to what was read, so it fails the prefix test instead of
  // matching padding.
  start.resize(static_cast<size_t>(in.gcount()));
  switch (kind) {
    case PackageKind::kDeb:
      if (start.starts_with(kDebStart)) return {};
      return Failure{"cannot install: the downloaded package is not a Debian package"};
    case PackageKind::kAppImage:
      if (start.starts_with(kElfStart)) return {};
      return Failure{"cannot install: the downloaded package is not an AppImage"};
    case PackageKind::kNone:
      break;
  }
  return Failure{"cannot install: unknown package kind"};
}

PackageInstaller system_package_installer(std::optional<std::filesystem::path> appimage_path) {
  return [appimage_path](PackageKind kind, const SignedPackage& signed_package, InstallDone done) {
    const std::filesystem::path& package = signed_package.file;
    if (Status format = check_package_format(kind, package); !format) {
      done(std::move(format));
      return;
    }
    switch (kind) {
      case PackageKind::kDeb:
      {
        g_autoptr(GError) error = nullptr;
        // The link gives the executable that is really running, whatever argv[0] said.
        g_autofree char* self = g_file_read_link("/proc/self/exe", &error);
        if (!self) {
          done(Failure{std::string("cannot install: this program's path is unknown: ") + error->message});
          return;
        }
        run_command(deb_install_command(self, signed_package, ::geteuid() == 0), std::move(done));
      }
        return;
      case PackageKind::kAppImage:
        if (!appimage_path) {
          done(Failure{"cannot install: the AppImage's own path is unknown"});
          return;
        }
        // Both paths are captured by value, because signed_package is only a reference and may be
        // gone when the worker runs.
        run_in_worker_thread_with_result<Status>(
            [target = *appimage_path, package] { return replace_appimage(target, package); },
            std::move(done));
        return;
      case PackageKind::kNone:
        break;
    }
    done(Failure{"cannot install: unknown package kind"});
  };
}

}  // namespace mavoli
