// Package signature checks against signatures made by the minisign program itself.
#include <gtest/gtest.h>
#include <sodium.h>

#include <functional>
#include <memory>

#include "minisign.h"
#include "updater_test_support.h"

namespace mavoli {
namespace {

using testing::base64_encode;
using testing::read_file;
using testing::write_file;

// Checks verify_minisign_file() with real signatures and with deliberately damaged ones. The
// shared fixture makes two keys, a package, a copy with one changed byte and three signatures on
// first use. Small helpers cut, replace and re-encode lines of those texts, and each table row
// combines a public key, a signature and a file with the error it must cause. The rows hold
// functions instead of values, so the fixture is built when a test runs and not while the table is
// initialised. A separate test covers the printed form of key ids.
struct SignedFixture {
  testing::TempDir dir;
  testing::MinisignKeyPair trusted_key;
  testing::MinisignKeyPair other_key;
  std::filesystem::path package;
  std::filesystem::path flipped_package;  // one byte changed
  std::string prehashed_signature;
  std::string legacy_signature;
  std::string other_key_signature;

  SignedFixture() {
    // Several read chunks, so streaming the hash is exercised across chunk boundaries.
    const std::string bytes = testing::sample_package_bytes(200 * 1024 + 17);
    package = dir.path() / "mavoli_0.3.0_amd64.deb";
    write_file(package, bytes);
    std::string flipped = bytes;
    // Changes one bit at offset 153600 of 204817, well past the start and without altering the
    // length, so a check that reads only the beginning would miss it.
    flipped[150 * 1024] ^= 0x01;
    flipped_package = dir.path() / "flipped.deb";
    write_file(flipped_package, flipped);

    trusted_key = testing::make_minisign_key(dir.path(), "trusted");
    other_key = testing::make_minisign_key(dir.path(), "other");
    prehashed_signature =
        testing::minisign_sign(trusted_key, package, "timestamp:1 file:mavoli_0.3.0_amd64.deb");
    // Holds the same bytes under another name. The signature covers the contents and not the file
    // name, so the table can check it against the original package.
    const auto legacy_copy = dir.path() / "legacy.deb";
    write_file(legacy_copy, bytes);
    legacy_signature = testing::minisign_sign(trusted_key, legacy_copy, "legacy", /*legacy=*/true);
    const auto other_copy = dir.path() / "other.deb";
    write_file(other_copy, bytes);
    other_key_signature = testing::minisign_sign(other_key, other_copy, "other key");
  }
};

SignedFixture& fixture() {
  static SignedFixture shared;  // made once: key generation runs the minisign program
  return shared;
}

std::string public_key_file_text() {
  return read_file(fixture().trusted_key.public_key_file);
}
// Encodes the whole .pub file, comment line included, and not just the key line, which is base64
// already.
std::string public_key_base64_of_file() {
  return base64_encode(public_key_file_text());
}
std::string public_key_bare_line() {
  const std::string text = public_key_file_text();
  // Skips the comment on the first line, so that only the key on the second line is returned.
  const size_t start = text.find('\n') + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// Returns the text with one line, counted from 0, exchanged. Each line of the result ends in a
// newline, even if the last one had none before, and an index past the end replaces nothing.
std::string replace_line(const std::string& text, int index, const std::string& line) {
  std::string out;
  size_t pos = 0;
  for (int i = 0; pos < text.size(); ++i) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    out += (i == index ? line : text.substr(pos, end - pos)) + "\n";
    pos = end + 1;
  }
  return out;
}

// Lines are counted from 0 and the index must exist in the text. A last line without a newline
// works too, because substr() cuts an overlong count at the end.
std::string line_of(const std::string& text, int index) {
  size_t pos = 0;
  for (int i = 0; i < index; ++i) pos = text.find('\n', pos) + 1;
  return text.substr(pos, text.find('\n', pos) - pos);
}

// The signature line re-encoded with its algorithm bytes replaced.
std::string with_algorithm(const std::string& signature_text, const char* algorithm) {
  const std::string line = line_of(signature_text, 1);
  // Base64 text is longer than what it decodes to, so a buffer of the line's length is large
  // enough; it is cut to the decoded length below.
  std::string bytes(line.size(), '\0');
  size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), line.data(), line.size(),
                    nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  bytes.resize(length);
  // Only the two leading algorithm bytes change. The key id and the signature after them stay
  // intact, so the verdict depends on the label alone.
  bytes.replace(0, 2, algorithm);
  return replace_line(signature_text, 1, base64_encode(bytes));
}

struct SignatureCase {
  const char* name;
  std::function<std::string()> public_key;
  std::function<std::string()> signature;
  std::function<std::filesystem::path()> file;
  // Matched as a part of the message, so the wording around it may change.
  const char* expected_error;  // empty: must verify
};

std::string prehashed() {
  return fixture().prehashed_signature;
}
std::filesystem::path package() {
  return fixture().package;
}

// A signature file has four lines: untrusted comment, signature, trusted comment, and a second
// signature that also covers the trusted comment. Editing that comment therefore fails even though
// the package is unchanged. Relabelling a legacy signature as "ED" makes the verifier hash the
// file first, and the signature made over the raw bytes no longer fits. Genuine legacy signatures
// pass at this level; it is the updater commands that turn them down.
const SignatureCase kCases[] = {
    {"prehashed, key as base64 of the .pub file", public_key_base64_of_file, prehashed, package, ""},
    {"prehashed, key as .pub text, signature as base64 of the .minisig", public_key_file_text,
     [] { return base64_encode(prehashed()); }, package, ""},
    {"prehashed, bare key line", public_key_bare_line, prehashed, package, ""},
    {"legacy signature over the whole file", public_key_base64_of_file,
     [] { return fixture().legacy_signature; }, package, ""},
    {"one byte of the package flipped", public_key_base64_of_file, prehashed,
     [] { return fixture().flipped_package; }, "signature verification failed"},
    {"one byte flipped, legacy signature", public_key_base64_of_file,
     [] { return fixture().legacy_signature; }, [] { return fixture().flipped_package; },
     "signature verification failed"},
    {"trusted comment edited", public_key_base64_of_file,
     [] { return replace_line(prehashed(), 2, "trusted comment: timestamp:1 file:something-else.deb"); },
     package, "trusted comment signature failed"},
    {"signed with another key", public_key_base64_of_file, [] { return fixture().other_key_signature; },
     package, "key id mismatch"},
    {"legacy signature relabelled as prehashed", public_key_base64_of_file,
     [] { return with_algorithm(fixture().legacy_signature, "ED"); }, package,
     "signature verification failed"},
    {"unknown signature algorithm", public_key_base64_of_file,
     [] { return with_algorithm(prehashed(), "EX"); }, package, "unsupported signature algorithm"},
    {"signature line not base64", public_key_base64_of_file,
     [] { return replace_line(prehashed(), 1, "RUQ*not!base64*"); }, package, "invalid signature encoding"},
    {"signature is neither a file nor base64", public_key_base64_of_file, [] { return std::string("%%%"); },
     package, "invalid signature encoding"},
    {"trusted comment line missing", public_key_base64_of_file,
     [] {
       const std::string s = prehashed();
       return line_of(s, 0) + "\n" + line_of(s, 1) + "\n" + line_of(s, 3) + "\n";
     },
     package, "invalid signature encoding"},
    {"public key not base64", [] { return std::string("RWS!!!notakey"); }, prehashed, package,
     "invalid public key encoding"},
    {"public key truncated", [] { return public_key_bare_line().substr(0, 40); }, prehashed, package,
     "invalid public key encoding"},
    {"package file missing", public_key_base64_of_file, prehashed,
     [] { return fixture().dir.path() / "no-such-file.deb"; }, "cannot read"},
};

// Lets GoogleTest name the row in failure messages; it must share a namespace with SignatureCase
// to be found.
void PrintTo(const SignatureCase& c, std::ostream* os) {
  *os << c.name;
}

class SignatureTable : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTable, VerdictMatches) {
  const SignatureCase& c = GetParam();
  const Status verdict = verify_minisign_file(c.public_key(), c.signature(), c.file());
  // Success and failure are checked apart because error() is meaningful only for a failed verdict,
  // and find() with an empty text would match any message.
  if (std::string(c.expected_error).empty()) {
    EXPECT_TRUE(verdict.ok()) << verdict.error();
  } else {
    ASSERT_FALSE(verdict.ok()) << "expected: " << c.expected_error;
    EXPECT_NE(verdict.error().find(c.expected_error), std::string::npos) << verdict.error();
  }
}

INSTANTIATE_TEST_SUITE_P(Minisign, SignatureTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SignatureCase>& info) {
                           return testing::case_name(info.param.name);
                         });

TEST(MinisignKeyId, PrintedTheWayMinisignPrintsIt) {
  const std::string text = public_key_file_text();
  auto key = parse_minisign_public_key(text);
  ASSERT_TRUE(key.ok()) << key.error();
  // The .pub comment ends with the id as minisign prints it.
  const std::string first_line = text.substr(0, text.find('\n'));
  // Compares with what the minisign program wrote into the key file, taking the text after the
  // last space of its comment line.
  EXPECT_EQ(first_line.substr(first_line.rfind(' ') + 1), minisign_key_id_text(key->key_id));

  // The id is stored with its lowest byte first, so the bytes are printed in reverse: 4c 1a ... 7a
  // 19 becomes 197A...1A4C.
  EXPECT_EQ(minisign_key_id_text({0x4c, 0x1a, 0x31, 0x6e, 0x9e, 0xb7, 0x7a, 0x19}), "197AB79E6E311A4C");
  // The highest byte is 0x0c, and its leading zero is dropped, which leaves 15 digits instead of
  // 16.
  EXPECT_EQ(minisign_key_id_text({0xf8, 0x46, 0xfb, 0xb9, 0x7a, 0x05, 0x4e, 0x0c}), "C4E057AB9FB46F8");
  // Dropping zeros must stop at one digit, so an id of zero is not printed as an empty text.
  EXPECT_EQ(minisign_key_id_text({0, 0, 0, 0, 0, 0, 0, 0}), "0");
}

}  // namespace
}  // namespace mavoli
