/*
 * Parses minisign keys and signatures from text and checks a file against them. The two public
 * parsers trim their input, unwrap base64 of a whole file when they find one, and pass the rest to
 * line parsers that check lengths and algorithm bytes before copying fields into fixed-size
 * arrays. Verification compares the key ids, then checks the signature over the file, then the one
 * over the trusted comment, and stops at the first failure. Bad input comes back as a Failure,
 * whereas libsodium failing to start ends the program.
 */
#include "minisign.h"

#include <fcntl.h>
#include <glib.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "glib_handles.h"

namespace mavoli {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Keys and signatures both start with two algorithm bytes and eight key id bytes, so the payload
// begins at offset 10 and the totals are 42 and 74 bytes.
constexpr size_t kPublicKeyBytes = 2 + 8 + 32;
constexpr size_t kSignatureBytes = 2 + 8 + 64;
constexpr size_t kReadChunkBytes = 64 * 1024;

// sodium_init returns 1 when the library is already initialised, hence the test for >= 0. The
// static makes the call happen once even with several threads, and g_error aborts, so callers
// never go on without a working library.
void ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) g_error("libsodium failed to initialise");
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  ensure_sodium();
  // Four characters give three bytes, and the extra 3 leave room for a partial last group: 56
  // characters get 45 bytes, enough for a 42-byte key.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  size_t length = 0;
  const char* end = nullptr;
  // Because end is passed, libsodium can stop at a character it does not know and still report
  // success; comparing end with the end of the text is what rejects trailing junk. Line breaks and
  // spaces are skipped, so wrapped base64 decodes too.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), "\n\r ", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The views point into text, which must outlive them. Blank lines at the end are dropped, but
// those in the middle are kept, so a stray one makes the callers' line counts fail.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

bool starts_with_untrusted_comment(std::string_view text) {
  return text.starts_with(kUntrustedPrefix);
}

Failure key_encoding_error(std::string_view detail) {
  return Failure{"invalid public key encoding: " + std::string(detail)};
}

Failure signature_encoding_error(std::string_view detail) {
  return Failure{"invalid signature encoding: " + std::string(detail)};
}

Expected<MinisignPublicKey> parse_key_line(std::string_view line) {
  const auto bytes = decode_base64(trim(line));
  if (!bytes) return key_encoding_error("the key is not valid base64");
  // The length test has to come first: it makes the byte reads on the next line and the fixed
  // offsets of the copies valid.
  if (bytes->size() != kPublicKeyBytes) return key_encoding_error("the key has the wrong length");
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return key_encoding_error("not an Ed25519 minisign key");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), bytes->data() + 2, key.key_id.size());
  std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
  return key;
}

// The first line is not examined here, because both callers have already seen the untrusted prefix
// at the start of the text.
Expected<MinisignPublicKey> parse_key_file_text(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() != 2) return key_encoding_error("a key file has a comment line and a key line");
  return parse_key_line(lines[1]);
}

Expected<MinisignSignature> parse_signature_file_text(std::string_view text) {
  const auto lines = split_lines(text);
  if (lines.size() != 4) return signature_encoding_error("a signature file has four lines");
  if (!starts_with_untrusted_comment(lines[0]))
    return signature_encoding_error("the first line is not an untrusted comment");

  const auto signature_bytes = decode_base64(trim(lines[1]));
  if (!signature_bytes) return signature_encoding_error("the signature line is not valid base64");
  if (signature_bytes->size() != kSignatureBytes)
    return signature_encoding_error("the signature line has the wrong length");

  MinisignSignature signature;
  // The comparison is case-sensitive, since "ED" and "Ed" differ in one letter only.
  // verify_file_signature later uses the result to choose between the file's hash and its raw
  // bytes.
  const std::string_view algorithm(reinterpret_cast<const char*>(signature_bytes->data()), 2);
  if (algorithm == "ED") {
    signature.algorithm = MinisignAlgorithm::kPrehashed;
  } else if (algorithm == "Ed") {
    signature.algorithm = MinisignAlgorithm::kLegacy;
  } else {
    return Failure{"unsupported signature algorithm"};
  }
  std::memcpy(signature.key_id.data(), signature_bytes->data() + 2, signature.key_id.size());
  std::memcpy(signature.signature.data(), signature_bytes->data() + 10, signature.signature.size());

  if (!lines[2].starts_with(kTrustedPrefix))
    return signature_encoding_error("the third line is not a trusted comment");
  // Not trimmed, because the global signature covers this text: losing a trailing space here would
  // make verification fail.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));

  const auto global_bytes = decode_base64(trim(lines[3]));
  if (!global_bytes) return signature_encoding_error("the trusted comment signature is not valid base64");
  if (global_bytes->size() != signature.global_signature.size())
    return signature_encoding_error("the trusted comment signature has the wrong length");
  std::memcpy(signature.global_signature.data(), global_bytes->data(), global_bytes->size());
  return signature;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string io_error(const std::filesystem::path& file, int error_number) {
  return "cannot read " + file.string() + ": " + std::strerror(error_number);
}

// Uses BLAKE2b without a key at its longest output, 64 bytes. A file of 150 KiB needs at least
// three reads of up to 64 KiB, and then one that returns 0 ends the loop.
Expected<std::array<std::uint8_t, crypto_generichash_BYTES_MAX>> hash_file(
    const std::filesystem::path& file) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return Failure{io_error(file, errno)};
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<std::uint8_t> buffer(kReadChunkBytes);
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n < 0) {
      // An interrupted read delivered nothing, so it is simply repeated. Other errors give up the
      // whole hash, as a digest of part of the file would be of no use.
      if (errno == EINTR) continue;
      return Failure{io_error(file, errno)};
    }
    if (n == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<size_t>(n));
  }
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

Status verify_file_signature(const MinisignPublicKey& key, const MinisignSignature& signature,
                             const std::filesystem::path& file) {
  static const Failure kMismatch{"signature verification failed"};
  if (signature.algorithm == MinisignAlgorithm::kPrehashed) {
    auto digest = hash_file(file);
    if (!digest) return Failure{digest.error()};
    // The 64 digest bytes are the message of an ordinary Ed25519 signature, which is why the same
    // call serves both algorithms with different input.
    if (crypto_sign_verify_detached(signature.signature.data(), digest->data(), digest->size(),
                                    key.key.data()) != 0)
      return kMismatch;
    return {};
  }
  g_autoptr(GError) error = nullptr;
  g_autoptr(GMappedFile) mapped = g_mapped_file_new(file.c_str(), FALSE, &error);
  if (!mapped) return Failure{"cannot read " + file.string() + ": " + error->message};
  const auto* contents = reinterpret_cast<const unsigned char*>(g_mapped_file_get_contents(mapped));
  if (crypto_sign_verify_detached(signature.signature.data(), contents, g_mapped_file_get_length(mapped),
                                  key.key.data()) != 0)
    return kMismatch;
  return {};
}

}  // namespace

Expected<MinisignPublicKey> parse_minisign_public_key(std::string_view text) {
  ensure_sodium();
  text = trim(text);
  if (text.empty()) return key_encoding_error("the key is empty");
  if (starts_with_untrusted_comment(text)) return parse_key_file_text(text);
  // A bare key line and a whole encoded key file are both valid base64, so only the start of the
  // decoded bytes tells them apart. A bare line is then decoded a second time by parse_key_line.
  const auto bytes = decode_base64(text);
  if (!bytes) return key_encoding_error("the key is not valid base64");
  // The text passed on is a view into bytes; that works because the key is copied out before bytes
  // is destroyed.
  if (starts_with_untrusted_comment(as_text(*bytes))) return parse_key_file_text(as_text(*bytes));
  return parse_key_line(text);
}

Expected<MinisignSignature> parse_minisign_signature(std::string_view text) {
  ensure_sodium();
  text = trim(text);
  if (text.empty()) return signature_encoding_error("the signature is empty");
  if (starts_with_untrusted_comment(text)) return parse_signature_file_text(text);
  const auto bytes = decode_base64(text);
  if (!bytes) return signature_encoding_error("the signature is neither a signature file nor base64");
  // Unlike a key, a signature has no bare form: a lone signature line would decode, but it lacks
  // the trusted comment and the signature over it.
  if (!starts_with_untrusted_comment(as_text(*bytes)))
    return signature_encoding_error("the decoded text is not a signature file");
  return parse_signature_file_text(as_text(*bytes));
}

Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                            const std::filesystem::path& file) {
  ensure_sodium();
  // Compared first so that a file signed with another key gets an error naming both ids. A
  // matching id proves nothing by itself; the two signature checks below do that.
  if (signature.key_id != key.key_id) {
    return Failure{"key id mismatch: signed with key " + minisign_key_id_text(signature.key_id) +
                   ", expected key " + minisign_key_id_text(key.key_id)};
  }
  if (Status file_check = verify_file_signature(key, signature, file); !file_check) return file_check;

  // The global signature covers the 64 bytes of the file signature followed by the trusted comment
  // without its prefix. This ties the comment to that one signature, so it cannot be moved to
  // another.
  std::vector<std::uint8_t> global_message(signature.signature.begin(), signature.signature.end());
  global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                        signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global_message.data(),
                                  global_message.size(), key.key.data()) != 0) {
    return Failure{"trusted comment signature failed"};
  }
  return {};
}

Status verify_minisign_file(std::string_view public_key_text, std::string_view signature_text,
                            const std::filesystem::path& file) {
  auto key = parse_minisign_public_key(public_key_text);
  if (!key) return Failure{key.error()};
  auto signature = parse_minisign_signature(signature_text);
  if (!signature) return Failure{signature.error()};
  return verify_minisign_file(*key, *signature, file);
}

std::string minisign_key_id_text(const MinisignKeyId& key_id) {
  std::string text;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Walking backwards puts the most significant byte first: an id starting 34 12 with zeros after
  // it becomes "0000000000001234" and is returned as "1234".
  for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
    text += kHex[*it >> 4];
    text += kHex[*it & 0xF];
  }
  // minisign prints the number without leading zeros.
  const size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
  // When all digits are zero the search finds nothing and the minimum picks the last index, 15, so
  // the result is "0" and not an empty string.
  return text.substr(first);
}

}  // namespace mavoli
