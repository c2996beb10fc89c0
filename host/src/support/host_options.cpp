/*
 * Turns the command line, the service URL from the environment and the working directory into one
 * HostOptions, or into a Failure whose text names the bad option or value. parse_host_options
 * walks the arguments once and sorts them into flags, options with a value and launch arguments.
 * Paths are made absolute as they are met, while the service URL is checked only after the walk,
 * when it is known which one counts.
 */
#include "host_options.h"

#include <glib.h>

#include <array>

namespace mavoli {
namespace {

enum class ValueOption { kDataDir, kServiceUrl, kExtraCa };

struct ValueOptionName {
  std::string_view name;
  ValueOption option;
};

// A new option with a value needs an entry here and a case in the switch of parse_host_options;
// both spellings are matched from this table.
constexpr std::array<ValueOptionName, 3> kValueOptions{{
    {"--data-dir", ValueOption::kDataDir},
    {"--service-url", ValueOption::kServiceUrl},
    {"--extra-ca", ValueOption::kExtraCa},
}};

// A relative path is joined to cwd, or to the process's current directory when cwd is empty, and
// ".." is folded: "../ca.pem" under /home/u gives /home/ca.pem.
std::string absolute_path(const std::string& path, const std::string& cwd) {
  g_autofree char* canonical = g_canonicalize_filename(path.c_str(), cwd.empty() ? nullptr : cwd.c_str());
  return canonical;
}

// The bridges build their URL scope from this value, so a typo must stop start-up with a clear
// message instead of turning into "every request refused" later.
Status check_service_url(const std::string& url, std::string_view source) {
  g_autoptr(GUri) uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  const char* scheme = uri ? g_uri_get_scheme(uri) : nullptr;
  const char* host = uri ? g_uri_get_host(uri) : nullptr;
  bool web_scheme =
      scheme && (g_ascii_strcasecmp(scheme, "https") == 0 || g_ascii_strcasecmp(scheme, "http") == 0);
  // "localhost:8443" fails here because it parses with "localhost" as its scheme. A URL that does
  // not parse leaves both pointers null and fails the same way.
  if (!web_scheme || !host || !*host) {
    return Failure{std::string(source) + " must be an absolute http(s) URL, got \"" + url + "\""};
  }
  return {};
}

}  // namespace

std::vector<std::string> HostOptions::launch_argv() const {
  std::vector<std::string> result;
  result.reserve(launch_args.size() + 1);
  result.push_back(program_path);
  result.insert(result.end(), launch_args.begin(), launch_args.end());
  return result;
}

Expected<HostOptions> parse_host_options(const std::vector<std::string>& argv,
                                         const std::optional<std::string>& env_service_url,
                                         const std::string& cwd) {
  HostOptions options;
  options.argv = argv;
  if (!argv.empty()) options.program_path = argv.front();

  std::optional<std::string> service_url_arg;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg == "--automation") {
      options.automation = true;
      continue;
    }
    if (arg == "--single-instance") {
      options.single_instance = true;
      continue;
    }

    const ValueOptionName* matched = nullptr;
    std::optional<std::string> value;
    for (const auto& candidate : kValueOptions) {
      if (arg == candidate.name) {
        matched = &candidate;
        // Advancing i uses up the next argument, so it is not read again as an option or a launch
        // argument.
        if (i + 1 < argv.size()) value = argv[++i];
        break;
      }
      // The '=' test keeps longer names apart: "--data-dirs" matches nothing and becomes a launch
      // argument, while "--data-dir=" matches with an empty value and is refused below.
      if (arg.size() > candidate.name.size() && arg.starts_with(candidate.name) &&
          arg[candidate.name.size()] == '=') {
        matched = &candidate;
        value = arg.substr(candidate.name.size() + 1);
        break;
      }
    }
    if (!matched) {
      options.launch_args.push_back(arg);
      continue;
    }
    if (!value || value->empty()) return Failure{"option " + std::string(matched->name) + " needs a value"};

    switch (matched->option) {
      case ValueOption::kDataDir:
        options.data_dir = absolute_path(*value, cwd);
        break;
      case ValueOption::kServiceUrl:
        service_url_arg = *value;
        break;
      case ValueOption::kExtraCa:
        options.extra_ca = absolute_path(*value, cwd);
        break;
    }
  }

  // The argument wins over the environment, whose value is then not even checked. An empty
  // environment value counts as unset and leaves the default.
  if (service_url_arg) {
    if (Status checked = check_service_url(*service_url_arg, "--service-url"); !checked)
      return Failure{checked.error()};
    options.service_url = *service_url_arg;
  } else if (env_service_url && !env_service_url->empty()) {
    if (Status checked = check_service_url(*env_service_url, kServiceUrlEnvironmentVariable); !checked) {
      return Failure{checked.error()};
    }
    options.service_url = *env_service_url;
  }
  return options;
}

}  // namespace mavoli
