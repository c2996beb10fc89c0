// Verification of minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 hash, plus a
// second signature binding the trusted comment), the format update packages are signed with.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "expected.h"

namespace mavoli {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

enum class MinisignAlgorithm {
  kPrehashed,  // "ED": the file's BLAKE2b-512 hash is signed (minisign's default)
  kLegacy,     // "Ed": the file bytes themselves are signed
};

struct MinisignSignature {
  MinisignAlgorithm algorithm = MinisignAlgorithm::kPrehashed;
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without the "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};
};

// Accepts the three forms a key is handed around in: the bare base64 key line, the text of the
// .pub file (comment line + key line), or base64 of that whole file (152 characters).
Expected<MinisignPublicKey> parse_minisign_public_key(std::string_view text);

// Accepts the text of a .minisig file or base64 of that whole file.
Expected<MinisignSignature> parse_minisign_signature(std::string_view text);

// Checks, in this order, the key id, the signature over the file and the signature over the
// trusted comment. The file is streamed from disk for prehashed signatures and memory-mapped for
// legacy ones, so a large package is never copied into memory.
Status verify_minisign_file(const MinisignPublicKey& key, const MinisignSignature& signature,
                            const std::filesystem::path& file);

// Parses both texts and verifies; the error of whichever step failed is returned.
Status verify_minisign_file(std::string_view public_key_text, std::string_view signature_text,
                            const std::filesystem::path& file);

// The id as minisign prints it: the eight bytes read as a little-endian number, in upper-case hex
// without leading zeros.
std::string minisign_key_id_text(const MinisignKeyId& key_id);

}  // namespace mavoli
