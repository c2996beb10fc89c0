// Helpers both the bridge and the updater tests use: temporary folders, running a program (the
// test fails when it does not succeed), and a throw-away TLS CA with server certificates, made
// with the openssl command.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mavoli::testing {

// A fresh folder under the temporary directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Runs argv with no shell; fails the calling test (and returns false) when it does not exit 0.
bool run_program(const std::vector<std::string>& argv, std::string* stdout_text = nullptr);

struct ServerCertificate {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

struct TestCertificates {
  std::filesystem::path ca_file;
  std::filesystem::path ca_key;
  ServerCertificate server;  // for localhost and 127.0.0.1
};

// A CA (EC prime256v1, CA:TRUE with keyCertSign) and a server certificate signed by it for
// localhost and 127.0.0.1, valid for two days. Throws (after failing the test) when openssl fails.
TestCertificates make_test_certificates(const std::filesystem::path& directory);

// Another server certificate (serverAuth) from the same CA, for `subject_alt_names`
// (e.g. "DNS:other.example"); written to `name`.pem and `name`.key in `directory`.
ServerCertificate issue_server_certificate(const TestCertificates& ca, const std::filesystem::path& directory,
                                           const std::string& name, const std::string& subject_alt_names);

}  // namespace mavoli::testing
