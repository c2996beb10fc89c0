/*
 * Gives tests a self-deleting folder, a way to run programs, and certificates made by the openssl
 * command. Certificates are built on run_program, which records a test failure with the program's
 * error output and returns false; the certificate helper turns that into an exception. The CA
 * files must exist before a server certificate can be issued from them.
 */
#include "host_test_support.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace mavoli::testing {

TempDir::TempDir() {
  g_autoptr(GError) error = nullptr;
  // GLib replaces the XXXXXX with characters that make the name unique and returns an allocated
  // string; path_ takes a copy before that string is freed.
  g_autofree char* made = g_dir_make_tmp("mavoli-test-XXXXXX", &error);
  if (!made) throw std::runtime_error(std::string("cannot make a temporary folder: ") + error->message);
  path_ = made;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing, since an exception
  // leaving a destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool run_program(const std::vector<std::string>& argv, std::string* stdout_text) {
  // The pointers borrow the strings in argv, which must stay unchanged until the program has
  // ended. The closing null pointer marks the end of the list for GLib.
  std::vector<char*> c_argv;
  for (const auto& arg : argv) c_argv.push_back(const_cast<char*>(arg.c_str()));
  c_argv.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  g_autofree char* out = nullptr;
  g_autofree char* err = nullptr;
  int wait_status = 0;
  const bool spawned = g_spawn_sync(nullptr, c_argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                                    &out, &err, &wait_status, &error);
  if (!spawned) {
    ADD_FAILURE() << "cannot run " << argv.front() << ": " << error->message;
    return false;
  }
  // A successful spawn only means the program was started; a non-zero exit or a signal shows up in
  // the wait status. The error is still null here, so it can be used again.
  if (!g_spawn_check_wait_status(wait_status, &error)) {
    ADD_FAILURE() << argv.front() << " failed: " << error->message << "\n" << (err ? err : "");
    return false;
  }
  // The caller's string is written only on success and keeps its old content otherwise.
  if (stdout_text) *stdout_text = out ? out : "";
  return true;
}

namespace {

// Makes an EC prime256v1 key and a two-day certificate for it with `openssl req -x509`; `extra`
// says who signs it (self when empty) and which extensions it carries.
void make_certificate(const std::filesystem::path& key, const std::filesystem::path& certificate,
                      const std::string& common_name, const std::vector<std::string>& extra) {
  std::vector<std::string> argv{"openssl",
                                "req",
                                "-x509",
                                "-newkey",
                                "ec",
                                "-pkeyopt",
                                "ec_paramgen_curve:prime256v1",
                                "-nodes",
                                "-keyout",
                                key,
                                "-out",
                                certificate,
                                "-days",
                                "2",
                                "-subj",
                                "/CN=" + common_name};
  // -nodes above leaves the key unencrypted, so openssl doesn't stop to ask for a passphrase.
  argv.insert(argv.end(), extra.begin(), extra.end());
  if (!run_program(argv))
    throw std::runtime_error("could not make the test certificate " + certificate.string());
}

}  // namespace

TestCertificates make_test_certificates(const std::filesystem::path& directory) {
  TestCertificates certs;
  certs.ca_file = directory / "ca.pem";
  certs.ca_key = directory / "ca.key";
  make_certificate(
      certs.ca_key, certs.ca_file, "Mavoli Test CA",
      {"-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  // Runs last because it signs with the CA files written just above.
  certs.server = issue_server_certificate(certs, directory, "server", "DNS:localhost,IP:127.0.0.1");
  return certs;
}

ServerCertificate issue_server_certificate(const TestCertificates& ca, const std::filesystem::path& directory,
                                           const std::string& name, const std::string& subject_alt_names) {
  // The name "server" gives server.pem and server.key, so a second call with the same name and
  // folder overwrites the first pair.
  ServerCertificate server{directory / (name + ".pem"), directory / (name + ".key")};
  make_certificate(server.key, server.certificate, name,
                   {"-CA", ca.ca_file, "-CAkey", ca.ca_key, "-addext", "subjectAltName=" + subject_alt_names,
                    "-addext", "basicConstraints=CA:FALSE", "-addext", "extendedKeyUsage=serverAuth"});
  return server;
}

}  // namespace mavoli::testing
