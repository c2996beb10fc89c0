#include "scheme_handler.h"

#include <gtest/gtest.h>

namespace mavoli {
namespace {

TEST(SchemeRequestPath, NormalisesOrRefuses) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;  // nullopt: refused
  };
  // A parent segment is refused rather than resolved: "/a%2F%2E%2E%2Fb" decodes to "/a/../b",
  // which would still lie below the root, yet it expects nullopt.
  const std::vector<Case> cases = {
      {"app://localhost/index.html", "/index.html"},
      {"app://localhost/", "/"},
      {"app://localhost", "/"},
      {"app://localhost/pdfjs/web/viewer", "/pdfjs/web/viewer"},
      {"app://localhost/auth/native-callback?token=x#top", "/auth/native-callback"},
      {"app://LOCALHOST/Logo/A.png", "/Logo/A.png"},
      {"APP://localhost/a", "/a"},
      {"app://localhost/a//b///c/", "/a/b/c"},
      {"app://localhost/./a/./b", "/a/b"},
      {"app://localhost/caf%C3%A9%20menu.png", "/caf\xC3\xA9 menu.png"},
      {"app://localhost/a%2Fb", "/a/b"},
      {"app://localhost/a/../../etc/passwd", std::nullopt},
      {"app://localhost/..", std::nullopt},
      {"app://localhost/%2e%2e/etc/passwd", std::nullopt},
      {"app://localhost/a%2F%2E%2E%2Fb", std::nullopt},
      {"app://localhost/%2E%2e", std::nullopt},
      {"app://localhost/a%00.html", std::nullopt},
      {"app://localhost/a%zz", std::nullopt},
      {"app://localhost/a%2", std::nullopt},
      {"app://localhost/a%", std::nullopt},
      {"app://other/index.html", std::nullopt},
      {"app://localhost.evil/index.html", std::nullopt},
      {"app://user@localhost/index.html", std::nullopt},
      {"app://localhost:8080/index.html", std::nullopt},
      {"https://localhost/index.html", std::nullopt},
      {"app:index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto resolved = asset_path_for_request(c.uri);
    // The assertion ends the whole test at the first wrongly refused URI, so value() is read only
    // from a successful result.
    if (c.path) {
      ASSERT_TRUE(resolved.ok()) << c.uri << ": " << resolved.error();
      EXPECT_EQ(resolved.value(), *c.path) << c.uri;
    } else {
      EXPECT_FALSE(resolved.ok()) << c.uri << " gave " << (resolved.ok() ? resolved.value() : "");
    }
  }
}

}  // namespace
}  // namespace mavoli
