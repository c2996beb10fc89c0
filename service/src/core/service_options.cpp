/*
 * Turns the command line and a few environment variables into one options value, and holds the
 * help text. Parsing walks the arguments once from left to right, so a repeated option overwrites
 * the earlier one, and the first invalid argument ends it with an Error. Environment values serve
 * as defaults: the demo password is read before the walk, the data folder only after it. The
 * environment comes in as a function, so the parser itself never reads the process's variables.
 */
#include "service_options.hpp"

#include <charconv>

namespace mavoli::service {
namespace {

// An empty variable counts as unset. With only HOME=/home/u the result is
// /home/u/.local/share/mavoli-service.
std::filesystem::path default_data_dir(
    const std::function<std::optional<std::string>(const char*)>& environment) {
  if (auto data_home = environment("XDG_DATA_HOME"); data_home && !data_home->empty()) {
    return std::filesystem::path(*data_home) / "mavoli-service";
  }
  if (auto home = environment("HOME"); home && !home->empty()) {
    return std::filesystem::path(*home) / ".local" / "share" / "mavoli-service";
  }
  // With neither variable the folder is relative to the working directory.
  return "mavoli-service-data";
}

}  // namespace

// The defaults are written out here as text, so a changed default has to be changed here too.
std::string service_usage() {
  return "Usage: mavoli-service [options]\n"
         "  --data-dir DIR          database, TLS material (DIR/tls) and stored objects (DIR/objects)\n"
         "                          (default $XDG_DATA_HOME/mavoli-service)\n"
         "  --address ADDR          address to listen on (default 127.0.0.1)\n"
         "  --port N                port (default 8443; 0 picks a free one)\n"
         "  --seed demo|empty       fill a new, empty database with demonstration data, or leave it empty\n"
         "  --reset                 delete the database before starting\n"
         "  --web-root DIR          serve the interface's web build from DIR at /\n"
         "  --releases-dir DIR      desktop releases: DIR/latest.json and DIR/packages/ (default DATA/releases)\n"
         "  --demo-password TEXT    password of the demonstration accounts\n"
         "                          (default $MAVOLI_DEMO_PASSWORD, else \"Mavoli-Demo-1\")\n"
         "  --fast-password-hashing cheapest password hashing; for test runs only\n"
         "  --dev-endpoints         serve the development pages (outbox, stand-in provider sign-in) to\n"
         "                          callers on this machine; on with --seed demo. Never on a shared host\n"
         "  --storage-limit-mib N   stored files one organisation may hold, in MiB (default 10240)\n"
         "  --help                  show this text\n";
}

Result<ServiceOptions> parse_service_options(
    const std::vector<std::string>& arguments,
    const std::function<std::optional<std::string>(const char*)>& environment) {
  ServiceOptions options;
  bool data_dir_given = false;
  if (auto password = environment(kDemoPasswordVariable); password && !password->empty()) {
    options.demo_password = *password;
  }

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string name = arguments[i];
    std::optional<std::string> inline_value;
    // Splits at the first equals sign only: "--demo-password=a=b" gives the value "a=b". The value
    // is copied out before resize() cuts it off the name.
    if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      inline_value = name.substr(equals + 1);
      name.resize(equals);
    }
    // Without an inline value this takes the next argument, even one that starts with "--", and
    // moves i past it. Call it at most once per option, or a further argument is swallowed.
    const auto value = [&]() -> std::optional<std::string> {
      if (inline_value) return inline_value;
      if (i + 1 < arguments.size()) return arguments[++i];
      return std::nullopt;
    };
    // Makes "--reset=no" an error instead of a reset.
    const auto flag = [&]() -> Status {
      if (inline_value) return Error{name + " takes no value"};
      return done();
    };

    // Parsing goes on after this, so an invalid argument further along still returns an Error.
    if (name == "--help" || name == "-h") {
      options.show_help = true;
    } else if (name == "--reset") {
      if (auto ok = flag(); !ok) return ok.error();
      options.reset = true;
    } else if (name == "--fast-password-hashing") {
      if (auto ok = flag(); !ok) return ok.error();
      options.fast_password_hashing = true;
    } else if (name == "--dev-endpoints") {
      if (auto ok = flag(); !ok) return ok.error();
      options.dev_endpoints = true;
    } else if (name == "--data-dir" || name == "--address" || name == "--port" || name == "--seed" ||
               name == "--web-root" || name == "--releases-dir" || name == "--demo-password" ||
               name == "--storage-limit-mib") {
      const auto text = value();
      // Catches both a missing last argument and an empty inline value such as "--port=".
      if (!text || text->empty()) return Error{name + " needs a value"};
      if (name == "--data-dir") {
        options.data_dir = *text;
        data_dir_given = true;
      } else if (name == "--address") {
        options.address = *text;
      } else if (name == "--port") {
        int port = -1;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), port);
        // from_chars stops at the first character that is no digit, so "80x" yields 80 without an
        // error; comparing end with the end of the text is what rejects it.
        if (error != std::errc() || end != text->data() + text->size() || port < 0 || port > 65535) {
          return Error{"--port must be a number from 0 to 65535, not \"" + *text + "\""};
        }
        options.port = port;
      } else if (name == "--seed") {
        if (*text == "demo") {
          options.seed = SeedMode::Demo;
        } else if (*text == "empty") {
          options.seed = SeedMode::Empty;
        } else {
          return Error{"--seed must be demo or empty, not \"" + *text + "\""};
        }
      } else if (name == "--web-root") {
        options.web_root = *text;
      } else if (name == "--releases-dir") {
        options.releases_dir = *text;
      } else if (name == "--storage-limit-mib") {
        std::uint64_t mebibytes = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), mebibytes);
        // The cap of 2^30 MiB keeps the product below at 2^50 bytes or less, far from overflowing
        // 64 bits; 10240 becomes 10737418240. A minus sign fails because the type is unsigned.
        if (error != std::errc() || end != text->data() + text->size() || mebibytes == 0 ||
            mebibytes > (1ULL << 30)) {
          return Error{"--storage-limit-mib must be a number of MiB from 1, not \"" + *text + "\""};
        }
        options.storage_limit_bytes = mebibytes * 1024 * 1024;
      } else {
        // Reached by elimination for --demo-password, and overrides the environment's value. A new
        // name in the list above needs its own branch, or its text lands here.
        options.demo_password = *text;
      }
    } else {
      // No value was taken for an unknown name, so i still points at the argument as typed,
      // including any "=value" part.
      return Error{"unknown option \"" + arguments[i] + "\" (see --help)"};
    }
  }
  if (!data_dir_given) options.data_dir = default_data_dir(environment);
  return options;
}

}  // namespace mavoli::service
