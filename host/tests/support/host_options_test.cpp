/*
 * Checks the command-line parser of the host with tables of argument lists, an optional service
 * URL from the environment and a fixed working directory. Accepted input is compared field by
 * field with the parsed options; refused input is compared by a piece of its error message. A
 * separate test covers the argument list rebuilt from the parsed result.
 */
#include "host_options.h"

#include <gtest/gtest.h>

namespace mavoli {
namespace {

// The first three fields are the row's label and the parser's input, the rest is what must come
// out. For env_service_url, nullopt means no value is given, while an empty string is a given
// value that the parser ignores.
struct OptionsCase {
  const char* name;
  std::vector<std::string> argv;
  std::optional<std::string> env_service_url;
  bool automation;
  bool single_instance_enabled;
  std::optional<std::string> data_dir;
  std::string service_url;
  std::optional<std::string> extra_ca;
  std::vector<std::string> launch_args;
};

TEST(HostOptions, ParsesTheCommandLine) {
  const std::string kDefault(kDefaultServiceUrl);
  // Relative paths are joined to the working directory and then normalised: "tls/../ca.pem" under
  // "/work/dir" becomes "/work/dir/ca.pem". Both "--data-dir=run" and "--data-dir run" spellings
  // are covered by the rows.
  const std::vector<OptionsCase> cases = {
      {"no arguments",
       {"/usr/bin/mavoli"},
       std::nullopt,
       false,
       true,
       std::nullopt,
       kDefault,
       std::nullopt,
       {}},
      {"automation skips single instance",
       {"mavoli", "--automation", "--data-dir", "/tmp/run1"},
       std::nullopt,
       true,
       false,
       "/tmp/run1",
       kDefault,
       std::nullopt,
       {}},
      {"automation may ask for single instance",
       {"mavoli", "--single-instance", "--automation"},
       std::nullopt,
       true,
       true,
       std::nullopt,
       kDefault,
       std::nullopt,
       {}},
      {"relative paths are anchored at the working directory",
       {"mavoli", "--data-dir=run", "--extra-ca", "tls/../ca.pem"},
       std::nullopt,
       false,
       true,
       "/work/dir/run",
       kDefault,
       "/work/dir/ca.pem",
       {}},
      {"launch arguments keep their order, unknown options included",
       {"mavoli", "mavoli://a", "--flag", "--data-dir", "/d", "mavoli://b"},
       std::nullopt,
       false,
       true,
       "/d",
       kDefault,
       std::nullopt,
       {"mavoli://a", "--flag", "mavoli://b"}},
      {"service URL from the environment",
       {"mavoli"},
       "https://svc.example:9443",
       false,
       true,
       std::nullopt,
       "https://svc.example:9443",
       std::nullopt,
       {}},
      {"command line beats the environment",
       {"mavoli", "--service-url", "https://cli.example"},
       "https://env.example",
       false,
       true,
       std::nullopt,
       "https://cli.example",
       std::nullopt,
       {}},
      {"an empty environment value is ignored",
       {"mavoli"},
       "",
       false,
       true,
       std::nullopt,
       kDefault,
       std::nullopt,
       {}},
      {"the last of a repeated option wins",
       {"mavoli", "--data-dir", "/a", "--data-dir=/b"},
       std::nullopt,
       false,
       true,
       "/b",
       kDefault,
       std::nullopt,
       {}},
  };
  for (const auto& c : cases) {
    // The comparisons below don't print which row they belong to, so the trace adds its name to
    // each failure.
    SCOPED_TRACE(c.name);
    auto parsed = parse_host_options(c.argv, c.env_service_url, "/work/dir");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->automation, c.automation);
    // This value is derived from two options: --automation turns it off unless --single-instance
    // is given as well.
    EXPECT_EQ(parsed->single_instance_enabled(), c.single_instance_enabled);
    EXPECT_EQ(parsed->data_dir, c.data_dir);
    EXPECT_EQ(parsed->service_url, c.service_url);
    EXPECT_EQ(parsed->extra_ca, c.extra_ca);
    EXPECT_EQ(parsed->launch_args, c.launch_args);
    // The full argument list is kept as it was, including options that were consumed and so don't
    // appear in launch_args.
    EXPECT_EQ(parsed->argv, c.argv);
  }
}

TEST(HostOptions, LaunchArgvIsProgramPathThenLaunchArguments) {
  auto parsed = parse_host_options({"/opt/mavoli", "--automation", "mavoli://x", "--data-dir", "/d"},
                                   std::nullopt, "/");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->launch_argv(), (std::vector<std::string>{"/opt/mavoli", "mavoli://x"}));
}

TEST(HostOptions, RefusesBadInputWithAClearMessage) {
  struct ErrorCase {
    std::vector<std::string> argv;
    std::optional<std::string> env;
    std::string message_part;
  };
  // An empty value counts as a missing one in both spellings, unlike an empty environment value,
  // which is ignored. A bad URL is reported under the name of its source, the option or the
  // environment variable.
  const std::vector<ErrorCase> cases = {
      {{"mavoli", "--data-dir"}, std::nullopt, "option --data-dir needs a value"},
      {{"mavoli", "--extra-ca="}, std::nullopt, "option --extra-ca needs a value"},
      {{"mavoli", "--service-url", ""}, std::nullopt, "option --service-url needs a value"},
      {{"mavoli", "--service-url", "ftp://files.example"},
       std::nullopt,
       "--service-url must be an absolute http(s) URL"},
      {{"mavoli", "--service-url", "localhost:8443"}, std::nullopt, "--service-url must be"},
      {{"mavoli"}, "not a url", "MAVOLI_SERVICE_URL must be an absolute http(s) URL"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_host_options(c.argv, c.env, "/");
    ASSERT_FALSE(parsed.ok()) << c.message_part;
    EXPECT_NE(parsed.error().find(c.message_part), std::string::npos) << parsed.error();
  }
}

}  // namespace
}  // namespace mavoli
