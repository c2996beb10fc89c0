#pragma once

#include <filesystem>
#include <string>

#include "core/database.hpp"

namespace mavoli::service::testing {

// A folder under the system temporary folder, deleted with everything in it when the object goes.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Opens (creating) a database file and applies the service's migrations; fails the test otherwise.
Connection open_migrated(const std::filesystem::path& file);

// Every row of every table, as text in a fixed order: two equal dumps mean nothing changed.
std::string dump_database(const std::filesystem::path& file);

}  // namespace mavoli::service::testing
