/*
 * Keeps an in-memory cookie jar and a JSON file in step. Loading fills the jar before the change
 * signal is connected; from then on a change raises dirty_ and wakes the worker, which pauses
 * briefly and writes the whole jar. flush() and the worker share dirty_ and saving_, so one of
 * them takes a pending change while the other waits for that write to end. The destructor
 * disconnects the signal, joins the worker and then flushes what the worker had not yet taken.
 */
#include "cookie_store.h"

#include <glib/gstdio.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace mavoli {
namespace {

// Written into the file and compared on load. Changing it makes existing files count as malformed,
// so their cookies are dropped.
constexpr int kFormatVersion = 1;

const char* same_site_name(SoupSameSitePolicy policy) {
  switch (policy) {
    case SOUP_SAME_SITE_POLICY_NONE:
      return "none";
    case SOUP_SAME_SITE_POLICY_STRICT:
      return "strict";
    case SOUP_SAME_SITE_POLICY_LAX:
    default:
      return "lax";
  }
}

// Matches exact lower-case names. Anything else gives no value, and the caller then leaves the
// policy that libsoup gave the new cookie.
std::optional<SoupSameSitePolicy> same_site_from_name(std::string_view name) {
  if (name == "none") return SOUP_SAME_SITE_POLICY_NONE;
  if (name == "lax") return SOUP_SAME_SITE_POLICY_LAX;
  if (name == "strict") return SOUP_SAME_SITE_POLICY_STRICT;
  return std::nullopt;
}

nlohmann::json cookie_to_json(SoupCookie* cookie) {
  nlohmann::json entry{
      {"name", soup_cookie_get_name(cookie)},
      {"value", soup_cookie_get_value(cookie)},
      {"domain", soup_cookie_get_domain(cookie)},
      {"path", soup_cookie_get_path(cookie)},
      {"secure", static_cast<bool>(soup_cookie_get_secure(cookie))},
      {"httpOnly", static_cast<bool>(soup_cookie_get_http_only(cookie))},
      {"sameSite", same_site_name(soup_cookie_get_same_site_policy(cookie))},
      {"expires", nullptr},
  };
  if (GDateTime* expires = soup_cookie_get_expires(cookie)) entry["expires"] = g_date_time_to_unix(expires);
  return entry;
}

// A cookie from one file entry, or null when the entry is unusable or already expired.
SoupCookie* cookie_from_json(const nlohmann::json& entry, gint64 now) {
  if (!entry.is_object()) return nullptr;
  // A missing key and a value of another type both give null, so one check below covers both.
  auto text = [&](const char* key) -> const std::string* {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
  };
  // A missing or non-boolean flag counts as false: "secure": 1 gives a cookie that is not marked
  // secure.
  auto flag = [&](const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_boolean() && it->get<bool>();
  };
  const std::string *name = text("name"), *value = text("value"), *domain = text("domain"),
                    *path = text("path");
  if (!name || !value || !domain || !path || domain->empty()) return nullptr;

  std::optional<gint64> expires;
  if (auto it = entry.find("expires"); it != entry.end() && !it->is_null()) {
    // A fraction or a text as the date rejects the entry, rather than turning it into a session
    // cookie.
    if (!it->is_number_integer()) return nullptr;
    expires = it->get<gint64>();
    // The boundary counts as expired: with now at 1000, a date of 1000 is dropped and 1001 is
    // kept.
    if (*expires <= now) return nullptr;
  }

  // A maximum age of -1 makes a session cookie; a stored date is applied further down.
  SoupCookie* cookie = soup_cookie_new(name->c_str(), value->c_str(), domain->c_str(), path->c_str(), -1);
  soup_cookie_set_secure(cookie, flag("secure"));
  soup_cookie_set_http_only(cookie, flag("httpOnly"));
  const std::string* same_site = text("sameSite");
  if (auto policy = same_site ? same_site_from_name(*same_site) : std::nullopt) {
    soup_cookie_set_same_site_policy(cookie, *policy);
  }
  if (expires) {
    g_autoptr(GDateTime) when = g_date_time_new_from_unix_utc(*expires);
    soup_cookie_set_expires(cookie, when);
  }
  return cookie;
}

}  // namespace

CookieStore::CookieStore(std::string path, std::chrono::milliseconds settle_time)
    : path_(std::move(path)), settle_time_(settle_time), jar_(adopt(soup_cookie_jar_new())) {
  load();
  // Connected after loading, so reading the file does not schedule a write of what it just read.
  changed_handler_ = g_signal_connect(jar_.get(), "changed", G_CALLBACK(on_jar_changed), this);
  // Started last, so load() runs without a competing thread and the worker sees a fully built
  // store.
  worker_ = std::thread([this] { run_worker(); });
}

CookieStore::~CookieStore() {
  // Disconnected first, because the handler holds a plain pointer to this store and must not run
  // once it is gone.
  g_signal_handler_disconnect(jar_.get(), changed_handler_);
  {
    std::lock_guard lock(state_mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
  // The worker returns on stopping_ without clearing dirty_, so a change still pending is written
  // here.
  flush();
}

void CookieStore::on_jar_changed(SoupCookieJar*, SoupCookie*, SoupCookie*, gpointer self) {
  // Runs with the jar's lock held: only note the change and wake the worker.
  auto* store = static_cast<CookieStore*>(self);
  {
    std::lock_guard lock(store->state_mutex_);
    store->dirty_ = true;
  }
  store->wake_.notify_all();
}

void CookieStore::load() {
  g_autofree char* folder = g_path_get_dirname(path_.c_str());
  if (g_mkdir_with_parents(folder, 0700) != 0) {
    g_warning("[cookies] cannot create %s: %s", folder, g_strerror(errno));
  }
  // Runs before the worker starts; during a save it could delete the temp file being written.
  remove_stale_temp_files();

  g_autofree char* contents = nullptr;
  gsize length = 0;
  g_autoptr(GError) error = nullptr;
  if (!g_file_get_contents(path_.c_str(), &contents, &length, &error)) {
    if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      // The jar is still empty here, so this writes a file with an empty cookie list.
      if (auto created = save_now(); !created)
        g_warning("[cookies] cannot create the store: %s", created.error().c_str());
    } else {
      g_warning("[cookies] store unreadable, starting empty: %s", error->message);
    }
    return;
  }

  // With exceptions off, broken JSON gives a discarded value, which then fails the is_object()
  // test.
  auto document =
      nlohmann::json::parse(std::string_view(contents, length), nullptr, /*allow_exceptions=*/false);
  if (!document.is_object() || document.value("version", 0) != kFormatVersion ||
      !document.contains("cookies") || !document["cookies"].is_array()) {
    g_warning("[cookies] store malformed (%zu bytes), starting empty", static_cast<size_t>(length));
    return;
  }
  gint64 now = g_get_real_time() / G_USEC_PER_SEC;
  size_t skipped = 0;
  for (const auto& entry : document["cookies"]) {
    if (SoupCookie* cookie = cookie_from_json(entry, now)) {
      soup_cookie_jar_add_cookie(jar_.get(), cookie);  // takes ownership
      ++loaded_count_;
    } else {
      ++skipped;
    }
  }
  if (skipped > 0)
    g_message("[cookies] loaded %zu cookies, dropped %zu expired or invalid", loaded_count_, skipped);
}

void CookieStore::remove_stale_temp_files() {
  // A write interrupted by a crash leaves its temp file (".cookies.XXXXXX") behind; the store file
  // itself is always whole, so those can go.
  g_autofree char* folder = g_path_get_dirname(path_.c_str());
  g_autofree char* base = g_path_get_basename(path_.c_str());
  std::string prefix = std::string(base) + ".";
  g_autoptr(GDir) dir = g_dir_open(folder, 0, nullptr);
  if (!dir) return;
  while (const char* name = g_dir_read_name(dir)) {
    std::string_view entry(name);
    // For ".cookies" the prefix has 9 characters, so a 15-character name such as ".cookies.Ab12Cd"
    // is removed, while ".cookies" and ".cookies.old" stay.
    if (entry.size() == prefix.size() + 6 && entry.starts_with(prefix)) {
      g_autofree char* full = g_build_filename(folder, name, nullptr);
      g_unlink(full);
    }
  }
}

Status CookieStore::save_now() {
  // Covers the snapshot as well as the write; otherwise an older snapshot could replace a newer
  // one on disk.
  std::lock_guard lock(save_mutex_);
  nlohmann::json cookies = nlohmann::json::array();
  // The list holds copies, so the jar may change while they are converted, and both list and
  // cookies are freed below.
  GSList* all = soup_cookie_jar_all_cookies(jar_.get());
  for (GSList* item = all; item; item = item->next)
    cookies.push_back(cookie_to_json(static_cast<SoupCookie*>(item->data)));
  g_slist_free_full(all, reinterpret_cast<GDestroyNotify>(soup_cookie_free));

  std::string text = nlohmann::json{{"version", kFormatVersion}, {"cookies", std::move(cookies)}}.dump();
  g_autoptr(GError) error = nullptr;
  if (!g_file_set_contents_full(path_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0600, &error)) {
    return Failure{error->message};
  }
  ++writes_;
  return {};
}

void CookieStore::flush() {
  std::unique_lock lock(state_mutex_);
  // A save the worker already started holds changes made before this call: wait for it.
  wake_.wait(lock, [this] { return !saving_; });
  // Cleared before the snapshot is taken, so a change that arrives during the save raises it again
  // and gets its own write.
  if (!std::exchange(dirty_, false)) return;
  saving_ = true;
  // Keeping the lock could deadlock: save_now() would wait for the jar's lock while a change
  // handler holding that lock waits for state_mutex_.
  lock.unlock();
  if (auto saved = save_now(); !saved) g_warning("[cookies] save failed: %s", saved.error().c_str());
  lock.lock();
  saving_ = false;
  wake_.notify_all();
}

void CookieStore::run_worker() {
  std::unique_lock lock(state_mutex_);
  while (true) {
    // The condition is tested before sleeping, so a change noted during the last save is picked up
    // at once. The pause below is not extended by later changes: with 200 ms, changes at 0, 50 and
    // 150 ms share one write that starts at about 200 ms.
    wake_.wait(lock, [this] { return dirty_ || stopping_; });
    if (stopping_) return;  // the destructor writes what is left
    // Let a burst of changes (a response setting several cookies) settle into one write.
    wake_.wait_for(lock, settle_time_, [this] { return stopping_; });
    // flush() may have started a save during the pause; its end is awaited unless the store is
    // stopping.
    wake_.wait(lock, [this] { return !saving_ || stopping_; });
    if (stopping_) return;
    if (!std::exchange(dirty_, false)) continue;  // flush() took it meanwhile
    saving_ = true;
    lock.unlock();
    // A failed save is not fatal: the jar in memory stays valid and the next change retries.
    if (auto saved = save_now(); !saved) g_warning("[cookies] save failed: %s", saved.error().c_str());
    lock.lock();
    saving_ = false;
    // Wakes flush() callers that are waiting for saving_ to fall.
    wake_.notify_all();
  }
}

}  // namespace mavoli
