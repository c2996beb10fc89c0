// Splitting form uploads into parts as the bytes arrive: the same parts whatever pieces the body comes in,
// and a body that is not a complete form is never taken for one.

#include "core/multipart_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mavoli::service {
namespace {

// The parts as "name|filename|type=content", read from `body` fed in pieces of `piece` bytes.
struct Parsed {
  bool fed = true;
  bool finished = false;
  std::vector<std::string> parts;
};

Parsed parse(const std::string& boundary, const std::string& body, std::size_t piece) {
  Parsed out;
  // The header callback opens a new entry and the content callback appends to the last one, so
  // content needs a header before it. Appending matters because one part's content may come in
  // several calls.
  MultipartParser parser(
      boundary,
      [&](const httplib::MultipartFormData& header) {
        out.parts.push_back(header.name + "|" + header.filename + "|" + header.content_type + "=");
        return true;
      },
      [&](const char* data, std::size_t size) {
        out.parts.back().append(data, size);
        return true;
      });
  // Feeding ends at the first refusal. The last piece is cut to what remains, so a body of 10
  // bytes in pieces of 4 arrives as 4, 4 and 2.
  for (std::size_t at = 0; at < body.size() && out.fed; at += piece) {
    out.fed = parser.feed(body.data() + at, std::min(piece, body.size() - at));
  }
  out.finished = parser.finished();
  return out;
}

TEST(MultipartParser, GivesTheSamePartsWhateverPiecesTheBodyArrivesIn) {
  // The file's content holds "\r\n--Xy\r\n-", which starts like the delimiter "\r\n--XyZ" and then
  // departs from it. A parser that drops a half-matched delimiter at the end of a piece would lose
  // those bytes.
  const std::string form =
      "--XyZ\r\nContent-Disposition: form-data; name=\"type\"\r\n\r\nlogo\r\n"
      "--XyZ\r\ncontent-disposition: form-data; name=\"file\"; filename=\"a \\\"b\\\".png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x89PNG\r\n--Xy\r\n-\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n"
      "--XyZ--\r\nepilogue";
  // The escaped quotes of the file name come out plain, and the part without content still gets
  // its entry, because the header callback runs for it too.
  const std::vector<std::string> expected = {"type||=logo", "file|a \"b\".png|image/png=\x89PNG\r\n--Xy\r\n-",
                                             "empty||="};
  // Each size from one byte to the whole form is tried, so every place in the form is a cut
  // between pieces at least once.
  for (std::size_t piece = 1; piece <= form.size(); ++piece) {
    const auto parsed = parse("XyZ", form, piece);
    EXPECT_TRUE(parsed.fed) << piece;
    EXPECT_TRUE(parsed.finished) << piece;
    EXPECT_EQ(parsed.parts, expected) << "in pieces of " << piece;
  }
}

TEST(MultipartParser, BodiesThatAreNotACompleteFormAreRefused) {
  const std::string part = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n";
  // The filler row has no line end in its 9000 bytes, so only a limit on header size can refuse
  // it.
  const struct {
    const char* why;
    std::string body;
    bool fed;  // false: refused as it arrives; true: taken, but never finished
  } cases[] = {
      {"no closing boundary", part, true},
      {"a part cut off", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nxx", true},
      {"headers cut off", "--b\r\nContent-Disposition: form-da", true},
      {"not opening with the boundary", "preamble" + part + "--b--", false},
      {"another boundary", "--c\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--c--", false},
      {"a header line without a colon", "--b\r\nContent-Disposition form-data\r\n\r\nx\r\n--b--", false},
      {"not a form part", "--b\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--b--", false},
      {"a boundary followed by text", part + "--bogus\r\n", false},
      {"endless headers", "--b\r\nX-Filler: " + std::string(9000, 'x'), false},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, c.body.size()}) {
      const auto parsed = parse("b", c.body, piece);
      EXPECT_EQ(parsed.fed, c.fed) << c.why << " in pieces of " << piece;
      // This holds for both kinds of row: a body that was taken but is incomplete must not count
      // as finished either.
      EXPECT_FALSE(parsed.finished) << c.why << " in pieces of " << piece;
    }
  }
}

// The media type and parameter name match in any case, and a quoted value may hold a space or
// semicolon. A missing, empty or unterminated boundary gives no value.
TEST(MultipartParser, BoundaryIsReadFromTheContentType) {
  const struct {
    const char* content_type;
    std::optional<std::string> boundary;
  } cases[] = {
      {"multipart/form-data; boundary=abc", "abc"},
      {"Multipart/Form-Data; charset=utf-8; Boundary=\"a b;c\"", "a b;c"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"multipart/form-data; boundary=\"unterminated", std::nullopt},
      {"application/json; boundary=abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(multipart_boundary(c.content_type), c.boundary) << c.content_type;
  // MIME allows a boundary of at most 70 characters, so 71 is the first length refused.
  EXPECT_EQ(multipart_boundary("multipart/form-data; boundary=" + std::string(71, 'x')), std::nullopt);
}

}  // namespace
}  // namespace mavoli::service
