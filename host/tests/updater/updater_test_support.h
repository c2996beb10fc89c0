// Shared pieces of the updater tests: keys and signatures made with the minisign program and
// bounded main-loop waits (temporary folders and the test CA come from host_test_support.h).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace mavoli::testing {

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

// A GoogleTest parameter name from a case's description ("equal version" -> "equal_version").
std::string case_name(const char* description);

// Iterates the default main context until `condition` holds or `timeout` passes; returns whether
// the condition held.
bool run_main_loop_until(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace mavoli::testing
