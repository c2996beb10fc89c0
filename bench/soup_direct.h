// The baseline side of the bridge benchmark: the same requests made with libsoup 3 straight from
// C++, configured like the host's bridge session (same user agent, connection limit, and trust:
// the system bundle followed by the test CA, loaded as one GTlsFileDatabase), reading bodies in
// 64 KiB slices like the bridge does.
#pragma once

#include <libsoup/soup.h>

#include <cstdint>
#include <memory>
#include <string>

namespace bench {

struct DirectResult {
  bool ok = false;
  std::string error;  // set when !ok
  unsigned status = 0;
  uint64_t body_bytes = 0;
  bool pattern_ok = true;  // only meaningful when the caller asked for the pattern check
  std::string body_text;   // kept only for answers up to 4 KiB
};

class DirectClient {
 public:
  // `trust_bundle` is an absolute path to a PEM file holding every trusted CA.
  static std::unique_ptr<DirectClient> create(const std::string& trust_bundle, std::string* error);
  ~DirectClient();
  DirectClient(const DirectClient&) = delete;
  DirectClient& operator=(const DirectClient&) = delete;

  DirectResult get(const std::string& url, bool check_pattern);
  DirectResult post(const std::string& url, GBytes* body);

 private:
  explicit DirectClient(SoupSession* session) : session_(session) {}
  DirectResult exchange(SoupMessage* message, bool check_pattern);

  SoupSession* session_;
};

}  // namespace bench
