/*
 * Gives the updater tests their inputs and a way to wait for results. Signing material comes from
 * the real minisign program: one run leaves a key pair on disk, a later run signs a file with the
 * secret half, and the signature file is read back as text. Package bytes are computed from a
 * fixed start, so they are the same in every run. Waiting drives the default GLib main context on
 * the calling thread, so callbacks run inside the wait.
 */
#include "updater_test_support.h"

#include <glib.h>
#include <sodium.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mavoli::testing {

// A file that cannot be opened gives an empty string, not an exception.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
  // Flushing here brings out a failed open or a full disk as an exception; the stream's destructor
  // would swallow the error.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string sample_package_bytes(size_t size) {
  std::string bytes(size, '\0');
  // The state must start non-zero: shifts and xors of zero stay zero, which would make all bytes
  // alike.
  std::uint32_t state = 2463534242u;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state & 0xFF);
  }
  return bytes;
}

MinisignKeyPair make_minisign_key(const std::filesystem::path& directory, const std::string& name) {
  MinisignKeyPair pair{directory / (name + ".pub"), directory / (name + ".key")};
  // -W makes a key without a password, so no prompt can block the test, and -f overwrites an
  // earlier pair of the same name.
  run_program({"minisign", "-G", "-W", "-f", "-p", pair.public_key_file, "-s", pair.secret_key_file});
  return pair;
}

std::string minisign_sign(const MinisignKeyPair& key, const std::filesystem::path& file,
                          const std::string& trusted_comment, bool legacy) {
  const auto signature_file = file.string() + ".minisig";
  std::vector<std::string> argv{"minisign", "-S",           "-s", key.secret_key_file, "-m", file,
                                "-x",       signature_file, "-t", trusted_comment};
  if (legacy) argv.push_back("-l");
  run_program(argv);
  return read_file(signature_file);
}

std::string base64_encode(const std::string& bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the NUL: 3 bytes need 4 characters plus 1, so 5 is cut to 4.
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string case_name(const char* description) {
  std::string name;
  // The cast matters because isalnum is undefined for negative char values. Descriptions that
  // differ only in punctuation, such as "a b" and "a-b", give the same name, and GoogleTest needs
  // unique ones.
  for (const char* p = description; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

bool run_main_loop_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A short timer keeps the blocking iteration from sleeping past the deadline.
  const guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Checked before the first iteration, so a condition that already holds returns without
  // blocking, even with a zero timeout.
  bool held = condition();
  while (!held && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    held = condition();
  }
  // The callback asks to continue each time, so without this the timer would go on waking the
  // default context after the return.
  g_source_remove(tick);
  return held;
}

}  // namespace mavoli::testing
