/*
 * Takes a download from the name WebKit suggests to a finished file on disk. handle_downloads
 * hooks the web context, and each new download gets its own DownloadState, which its three signal
 * handlers share. Choosing the destination cleans the name, reserves an empty file for it and
 * records the path; a later failure deletes that file, and a successful finish shows a
 * notification. The settings live as long as the context, and each state as long as its download.
 */
#include "downloads.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "notifications.h"

namespace mavoli {
namespace {

// Leaves room for the copy suffix: " (9999)" adds 7 bytes, so the longest name is 207 bytes, under
// the 255 that common Linux file systems allow.
constexpr size_t kMaxNameBytes = 200;
constexpr int kMaxCopies = 9999;

bool is_hidden_character(gunichar c) {
  GUnicodeType type = g_unichar_type(c);
  return type == G_UNICODE_CONTROL || type == G_UNICODE_FORMAT || type == G_UNICODE_LINE_SEPARATOR ||
         type == G_UNICODE_PARAGRAPH_SEPARATOR;
}

bool is_trimmed(char c) {
  return c == '.' || c == ' ';
}

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 sequence.
std::string utf8_prefix(const std::string& text, size_t limit) {
  // Past this line the text is longer than `limit`, so the pointer at limit + 1 below is at most
  // the terminating zero and stays inside the string.
  if (text.size() <= limit) return text;
  // Finds the last character that starts at or before byte `limit` and cuts in front of it. With
  // "aéb" and a limit of 2, the search from byte 3 skips the second byte of "é", stops at byte 1
  // and leaves "a".
  const char* end = g_utf8_find_prev_char(text.c_str(), text.c_str() + limit + 1);
  return text.substr(0, end ? static_cast<size_t>(end - text.c_str()) : 0);
}

// Splits "report.final.pdf" into "report.final" and ".pdf"; a name without a usable dot has no extension.
std::pair<std::string, std::string> split_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  // A leading dot (".profile") or a final one ("name.") does not count, so the stem is not empty
  // when there is an extension, and an extension has at least one character after its dot.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {name, ""};
  return {name.substr(0, dot), name.substr(dot)};
}

struct DownloadSettings {
  std::string folder;
  Notifications* notifications = nullptr;
};

// One per download. An empty `path` means no file has been reserved yet, so there is nothing to
// delete or announce.
struct DownloadState {
  DownloadSettings* settings = nullptr;
  std::string path;
  bool failed = false;
};

// Hands `value` to `object`, which frees it when it goes; returns the pointer for signal data.
template <class T>
T* attach_owned(GObject* object, const char* key, std::unique_ptr<T> value) {
  // The raw pointer is taken first because release() empties `value`. Setting the same key on the
  // same object again frees the earlier value, so a key must not be reused while a handler still
  // holds the old pointer.
  T* raw = value.get();
  g_object_set_data_full(object, key, value.release(),
                         [](gpointer data) { std::unique_ptr<T>(static_cast<T*>(data)); });
  return raw;
}

}  // namespace

std::string clean_download_name(std::string_view suggested) {
  // The view need not end in a zero byte, so its length is passed. Invalid bytes become
  // replacement characters, which the character walk below relies on.
  g_autofree char* valid = g_utf8_make_valid(suggested.data(), static_cast<gssize>(suggested.size()));
  std::string out;
  for (const char* p = valid; *p; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (c == '/' || c == '\\') {
      // Separators become "_" instead of vanishing, so the parts of a path stay apart:
      // "../../etc/passwd" turns into "._._etc_passwd" here and "_._etc_passwd" after trimming.
      out += '_';
    } else if (c == '.' && !out.empty() && out.back() == '.') {
      continue;  // ".." never survives
    } else if (!is_hidden_character(c)) {
      out.append(p, g_utf8_next_char(p) - p);
    }
  }
  size_t start = 0;
  while (start < out.size() && is_trimmed(out[start])) ++start;
  size_t end = out.size();
  while (end > start && is_trimmed(out[end - 1])) --end;
  out = out.substr(start, end - start);
  // Collapsing may have joined dots across removed characters, and "_" replaced separators.
  for (size_t at; (at = out.find("..")) != std::string::npos;) out.erase(at, 1);

  if (out.size() > kMaxNameBytes) {
    // Only the stem is shortened, so the file type survives: with ".pdf" the stem keeps up to 196
    // bytes. An extension over 20 bytes, dot included, is dropped, which also keeps the
    // subtraction well above zero.
    auto [stem, extension] = split_extension(out);
    if (extension.size() > 20) extension.clear();
    out = utf8_prefix(stem, kMaxNameBytes - extension.size()) + extension;
  }
  return out.empty() ? "download" : out;
}

std::string download_folder(const std::optional<std::string>& data_dir) {
  if (data_dir) {
    g_autofree char* folder = g_build_filename(data_dir->c_str(), "downloads", nullptr);
    return folder;
  }
  // GLib owns this string and returns null when the desktop has no download folder configured. The
  // built paths around it are allocated for us, so they are freed after being copied into the
  // result.
  if (const char* desktop = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return desktop;
  g_autofree char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
  return fallback;
}

Expected<std::string> reserve_download_file(const std::string& folder, const std::string& clean_name) {
  // Succeeds as well when the folder already exists.
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    return Failure{"cannot create " + folder + ": " + g_strerror(errno)};
  }
  auto [stem, extension] = split_extension(clean_name);
  for (int copy = 0; copy <= kMaxCopies; ++copy) {
    // The number goes before the last extension: the second "archive.tar.gz" becomes "archive.tar
    // (1).gz".
    std::string name = copy == 0 ? clean_name : stem + " (" + std::to_string(copy) + ")" + extension;
    g_autofree char* path = g_build_filename(folder.c_str(), name.c_str(), nullptr);
    // O_EXCL makes the existence check and the creation one step, and it counts a symbolic link as
    // taken, even a dangling one.
    int fd = g_open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      // Only the name matters here. The empty file stays behind as the reservation after the
      // descriptor is closed.
      close(fd);
      return std::string(path);
    }
    // Only a taken name is worth another try. Errors such as a missing permission or a full disk
    // would repeat for each of the 10,000 candidates.
    if (errno != EEXIST) return Failure{std::string("cannot create ") + path + ": " + g_strerror(errno)};
  }
  return Failure{"too many files named " + clean_name + " in " + folder};
}

// Call this once per context: a second call would replace the settings under the same key and free
// those the first handler still uses.
void handle_downloads(WebKitWebContext* context, std::string folder, Notifications* notifications) {
  auto* settings =
      attach_owned(G_OBJECT(context), "mavoli-downloads",
                   std::make_unique<DownloadSettings>(DownloadSettings{std::move(folder), notifications}));

  g_signal_connect(
      context, "download-started",
      G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, DownloadSettings* settings) {
        auto* state = attach_owned(G_OBJECT(download), "mavoli-download", std::make_unique<DownloadState>());
        state->settings = settings;

        g_signal_connect(download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* download, const char* suggested,
                                        DownloadState* state) -> gboolean {
                           auto reserved = reserve_download_file(
                               state->settings->folder, clean_download_name(suggested ? suggested : ""));
                           if (!reserved) {
                             g_warning("[downloads] %s", reserved.error().c_str());
                             // Cancelling makes WebKit emit "failed", where the still empty path
                             // means no file is deleted. TRUE tells WebKit that the signal was
                             // handled.
                             webkit_download_cancel(download);
                             return TRUE;
                           }
                           // Stored before WebKit starts writing, so that the failure handler
                           // knows what to delete and the finish handler what to announce.
                           state->path = reserved.value();
                           // The empty file was made by us a moment ago, exclusively; WebKit fills it.
                           webkit_download_set_allow_overwrite(download, TRUE);
                           webkit_download_set_destination(download, state->path.c_str());
                           return TRUE;
                         }),
                         state);
        g_signal_connect(download, "failed",
                         G_CALLBACK(+[](WebKitDownload*, GError* error, DownloadState* state) {
                           // WebKit emits "finished" after "failed" too, so this flag is what
                           // keeps a failed download from being announced as complete.
                           state->failed = true;
                           g_warning("[downloads] failed: %s", error ? error->message : "unknown error");
                           // Leave nothing half-written behind under the name we reserved.
                           if (!state->path.empty()) g_unlink(state->path.c_str());
                         }),
                         state);
        g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, DownloadState* state) {
                           if (state->failed || state->path.empty() || !state->settings->notifications)
                             return;
                           // The name shown is the reserved one, such as "report (1).pdf", which
                           // may differ from what the page suggested.
                           g_autofree char* name = g_path_get_basename(state->path.c_str());
                           g_message("[downloads] saved %s", name);
                           state->settings->notifications->show("Download complete", name, [](Status status) {
                             if (!status)
                               g_message("[downloads] no notification: %s", status.error().c_str());
                           });
                         }),
                         state);
      }),
      settings);
}

}  // namespace mavoli
