#pragma once

#include <filesystem>
#include <string_view>

#include "result.hpp"

namespace mavoli::service {

// The interface's web build served at "/". A path names a file inside the root, a folder inside it (its
// index.html), or nothing; nothing gets the single-page fallback (the root's index.html) so the interface's
// router can draw the page. A path that tries to leave the root is refused.
class WebRoot {
 public:
  static Result<WebRoot> open(const std::filesystem::path& directory);

  struct Resolved {
    enum class Kind { File, Fallback, NotFound, Rejected };
    Kind kind;
    std::filesystem::path file;  // set for File and Fallback
  };

  // `request_path` is the decoded URL path, beginning with '/'.
  Resolved resolve(std::string_view request_path) const;

  const std::filesystem::path& root() const { return root_; }

 private:
  explicit WebRoot(std::filesystem::path canonical_root) : root_(std::move(canonical_root)) {}
  bool contains(const std::filesystem::path& canonical) const;

  std::filesystem::path root_;
};

}  // namespace mavoli::service
