/*
 * Answers the page's path commands: it finds standard folders and joins, resolves and takes apart
 * POSIX paths. The path functions work on text alone, without looking at the disk, so links are
 * not followed and paths need not exist. Their results go through normalize_path, which gives them
 * one form: no "." steps, no doubled or trailing slashes, and "." for an empty path. The command
 * handlers at the end only check the arguments and pass them to these functions.
 */
#include "path_commands.h"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>

namespace mavoli {
namespace {

namespace fs = std::filesystem;

// GLib owns the returned string, so it is copied into a path. Null means the desktop has no such
// folder configured.
std::optional<fs::path> special_dir(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  if (dir == nullptr) return std::nullopt;
  return fs::path(dir);
}

// Reads the link the kernel keeps to the running program, so the result depends neither on the
// working folder nor on how the program was started.
std::optional<fs::path> executable_dir() {
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self.parent_path();
}

// A row pairs the name the page uses with a function that finds the folder when asked, or nothing
// if it is not set.
struct StandardDirectory {
  std::string_view name;
  std::function<std::optional<fs::path>(const HostPaths&)> locate;
};

const std::array<StandardDirectory, 22>& standard_directories() {
  // Built once, on the first call. The size must match the number of rows: with too few, the array
  // is filled up with rows that have an empty name and an empty function, and calling such a
  // function throws.
  static const std::array<StandardDirectory, 22> table{{
      {"audio", [](const HostPaths&) { return special_dir(G_USER_DIRECTORY_MUSIC); }},
      {"cache", [](const HostPaths&) { return std::optional(fs::path(g_get_user_cache_dir())); }},
      {"config", [](const HostPaths&) { return std::optional(fs::path(g_get_user_config_dir())); }},
      {"data", [](const HostPaths&) { return std::optional(fs::path(g_get_user_data_dir())); }},
      {"localData", [](const HostPaths&) { return std::optional(fs::path(g_get_user_data_dir())); }},
      {"document", [](const HostPaths&) { return special_dir(G_USER_DIRECTORY_DOCUMENTS); }},
      {"download", [](const HostPaths&) { return special_dir(G_USER_DIRECTORY_DOWNLOAD); }},
      {"picture", [](const HostPaths&) { return special_dir(G_USER_DIRECTORY_PICTURES); }},
      {"public", [](const HostPaths&) { return special_dir(G_USER_DIRECTORY_PUBLIC_SHARE); }},
      {"video", [](const HostPaths&) { return special_dir(G_USER_DIRECTORY_VIDEOS); }},
      {"desktop", [](const HostPaths&) { return special_dir(G_USER_DIRECTORY_DESKTOP); }},
      {"template", [](const HostPaths&) { return special_dir(G_USER_DIRECTORY_TEMPLATES); }},
      {"home", [](const HostPaths&) { return std::optional(fs::path(g_get_home_dir())); }},
      {"temp", [](const HostPaths&) { return std::optional(fs::path(g_get_tmp_dir())); }},
      {"runtime", [](const HostPaths&) { return std::optional(fs::path(g_get_user_runtime_dir())); }},
      {"font", [](const HostPaths&) { return std::optional(fs::path(g_get_user_data_dir()) / "fonts"); }},
      {"executable", [](const HostPaths&) { return executable_dir(); }},
      {"appConfig", [](const HostPaths& paths) { return std::optional(paths.config_dir); }},
      {"appData", [](const HostPaths& paths) { return std::optional(paths.data_dir); }},
      {"appLocalData", [](const HostPaths& paths) { return std::optional(paths.data_dir); }},
      {"appCache", [](const HostPaths& paths) { return std::optional(paths.cache_dir); }},
      {"appLog", [](const HostPaths& paths) { return std::optional(paths.data_dir / "logs"); }},
  }};
  return table;
}

// Stops at one character, so "/" stays the root instead of becoming empty.
std::string strip_trailing_separators(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// A missing key or a value that is not an array gives an empty list, and elements that are not
// strings are dropped: ["a", 3, "b"] becomes "a", "b".
std::vector<std::string> string_list(const nlohmann::json& args, const char* key) {
  std::vector<std::string> parts;
  auto it = args.find(key);
  if (it == args.end() || !it->is_array()) return parts;
  for (const auto& part : *it) {
    if (part.is_string()) parts.push_back(part.get<std::string>());
  }
  return parts;
}

// Absent and wrongly typed values both give nothing, so callers treat them alike. Arguments that
// are not an object also end here, as find then returns end().
std::optional<std::string> string_arg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

Expected<std::string> resolve_standard_directory(std::string_view name, const HostPaths& paths,
                                                 std::string_view relative) {
  for (const auto& directory : standard_directories()) {
    if (directory.name != name) continue;
    std::optional<fs::path> base = directory.locate(paths);
    // Covers a folder that is not configured as well as an empty path, which normalize_path would
    // otherwise turn into ".", the working folder.
    if (!base || base->empty()) return Failure{"the " + std::string(name) + " folder is not set on this desktop"};
    if (relative.empty()) return normalize_path(base->string());
    return join_paths({base->string(), std::string(relative)});
  }
  return Failure{"unknown folder \"" + std::string(name) + "\""};
}

// Works on the text: "/a/./b/../c/" becomes "/a/c". A ".." removes the name before it even if that
// name is a link on disk.
std::string normalize_path(std::string_view path) {
  if (path.empty()) return ".";
  std::string normal = fs::path(path).lexically_normal().string();
  if (normal.empty()) return ".";
  return strip_trailing_separators(std::move(normal));
}

// An absolute part does not start over, unlike in resolve_paths: "a" and "/b" give "a//b", then
// "a/b". Empty parts are skipped, so a leading "" does not make the result absolute. No parts at
// all give ".".
std::string join_paths(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize_path(joined);
}

// Works from left to right, and an absolute part discards what came before it: from "/home/u", the
// parts "a", "/tmp", "x" give "/tmp/x". Without usable parts the result is the working folder
// itself.
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view working_dir) {
  fs::path resolved(working_dir);
  for (const auto& part : parts) {
    if (part.empty()) continue;
    resolved = fs::path(part).is_absolute() ? fs::path(part) : resolved / part;
  }
  return normalize_path(resolved.string());
}

// Normalising first makes a trailing slash harmless: "/a/b/" gives "/a". A name directly under the
// root gives "/", and a bare name such as "a" gives ".".
std::string directory_name(std::string_view path) {
  std::string normal = normalize_path(path);
  if (normal == "/") return "/";
  auto slash = normal.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return normal.substr(0, slash);
}

// The root has no last name and gives "".
std::string base_name(std::string_view path, std::string_view strip_extension) {
  std::string normal = normalize_path(path);
  if (normal == "/") return "";
  auto slash = normal.rfind('/');
  std::string name = slash == std::string::npos ? normal : normal.substr(slash + 1);
  // The name must be longer than the suffix, so ".txt" without ".txt" stays ".txt" and never
  // becomes empty. The suffix is compared as written, dot included: "report.pdf" gives "report"
  // for ".pdf" but "report." for "pdf".
  if (!strip_extension.empty() && name.size() > strip_extension.size() && name.ends_with(strip_extension)) {
    name.resize(name.size() - strip_extension.size());
  }
  return name;
}

// Takes what follows the last dot, without the dot: "archive.tar.gz" gives "gz", and "name." gives
// "".
std::string extension_name(std::string_view path) {
  std::string name = base_name(path);
  auto dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension (".bashrc").
  if (dot == std::string::npos || dot == 0 || name == "..") return "";
  return name.substr(dot + 1);
}

void register_path_commands(CommandRouter& router, const HostPaths& paths) {
  // The handler keeps its own copy of the paths, so the caller's HostPaths need not outlive
  // registration.
  router.add("path.resolve_directory", [paths](const CallerInfo&, const nlohmann::json& args, CommandReplyPtr reply) {
    auto name = string_arg(args, "directory");
    if (!name) return reply->reject("path.resolve_directory needs a folder name in \"directory\"");
    auto resolved = resolve_standard_directory(*name, paths, string_arg(args, "path").value_or(""));
    if (!resolved) return reply->reject(resolved.error());
    reply->resolve(*resolved);
  });
  router.add("path.resolve", [](const CallerInfo&, const nlohmann::json& args, CommandReplyPtr reply) {
    std::error_code error;
    // Read anew for each command, so a change of the process's working folder takes effect.
    fs::path working_dir = fs::current_path(error);
    if (error) return reply->reject("the working folder is not available");
    reply->resolve(resolve_paths(string_list(args, "paths"), working_dir.string()));
  });
  router.add("path.join", [](const CallerInfo&, const nlohmann::json& args, CommandReplyPtr reply) {
    reply->resolve(join_paths(string_list(args, "paths")));
  });

  using PathFunction = std::string (*)(std::string_view);
  // These three share one signature and one argument check; path.basename stands apart because it
  // also takes "ext". The names are string literals, so the handlers can keep the pointers.
  const std::array<std::pair<const char*, PathFunction>, 3> single_path{{
      {"path.normalize", normalize_path},
      {"path.dirname", directory_name},
      {"path.extname", extension_name},
  }};
  for (const auto& [command, function] : single_path) {
    router.add(command, [command, function](const CallerInfo&, const nlohmann::json& args, CommandReplyPtr reply) {
      auto path = string_arg(args, "path");
      if (!path) return reply->reject(std::string(command) + " needs a \"path\"");
      reply->resolve(function(*path));
    });
  }
  router.add("path.basename", [](const CallerInfo&, const nlohmann::json& args, CommandReplyPtr reply) {
    auto path = string_arg(args, "path");
    if (!path) return reply->reject("path.basename needs a \"path\"");
    reply->resolve(base_name(*path, string_arg(args, "ext").value_or("")));
  });
  router.add("path.is_absolute", [](const CallerInfo&, const nlohmann::json& args, CommandReplyPtr reply) {
    auto path = string_arg(args, "path");
    if (!path) return reply->reject("path.is_absolute needs a \"path\"");
    // Looks at the path as given, without normalising it; an empty path is not absolute.
    reply->resolve(!path->empty() && path->front() == '/');
  });
}

}  // namespace mavoli
