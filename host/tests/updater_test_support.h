// Shared pieces of the updater tests: temporary folders, keys and signatures made with the
// minisign program, a test certificate authority made with openssl, and bounded main-loop waits.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mavoli::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs argv with no shell; fails the calling test (and returns false) when it does not exit 0.
bool run_program(const std::vector<std::string>& argv, std::string* stdout_text = nullptr);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& contents);

// Bytes that are not all alike and span several read chunks.
std::string sample_package_bytes(size_t size);

struct MinisignKeyPair {
  std::filesystem::path public_key_file;
  std::filesystem::path secret_key_file;
};

MinisignKeyPair make_minisign_key(const std::filesystem::path& directory, const std::string& name);

// Signs `file` with the minisign program and returns the .minisig text.
std::string minisign_sign(const MinisignKeyPair& key, const std::filesystem::path& file,
                          const std::string& trusted_comment, bool legacy = false);

std::string base64_encode(const std::string& bytes);

struct ServerCertificate {
  std::filesystem::path certificate;
  std::filesystem::path key;
};

struct TestCertificates {
  std::filesystem::path ca_file;
  std::filesystem::path ca_key;
  ServerCertificate server;  // for 127.0.0.1 and localhost
};

// A throw-away CA and a server certificate for 127.0.0.1 / localhost signed by it.
TestCertificates make_test_certificates(const std::filesystem::path& directory);

// Another certificate from the same CA, for `subject_alt_names` (e.g. "DNS:other.example").
ServerCertificate issue_server_certificate(const TestCertificates& ca, const std::filesystem::path& directory,
                                           const std::string& name, const std::string& subject_alt_names);

// A GoogleTest parameter name from a case's description ("equal version" -> "equal_version").
std::string case_name(const char* description);

// Iterates the default main context until `condition` holds or `timeout` passes; returns whether
// the condition held.
bool run_main_loop_until(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace mavoli::testing
