/*
 * Exercises two checks on request input without a server: reading typed fields from a JSON body,
 * and normalising and validating email addresses. The failure cases run through one helper that
 * parses the text, applies a reader and turns a thrown `HttpError` into a status and message, so a
 * table can list body, reader and expected result side by side. Successful reads are then checked
 * for their values. Normalising and validating are tested apart, each on its own input.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/email_address.hpp"
#include "core/http_error.hpp"
#include "core/json_body.hpp"

namespace mavoli::service {
namespace {

// Runs `read` on `body`; the status it ends in (200 when it returned) and the error text.
std::pair<int, std::string> outcome(const std::string& body,
                                    const std::function<void(const JsonBody&)>& read) {
  // Parsing happens inside the try as well, so a malformed body and a bad field are reported the
  // same way. An exception of an unrelated type escapes and fails the test.
  try {
    read(JsonBody::parse(body));
    return {200, ""};
  } catch (const HttpError& error) {
    return {error.status(), error.error()};
  }
}

TEST(JsonBody, EveryMalformedBodyOrFieldIsA400NamingTheProblem) {
  const auto email = [](const JsonBody& body) { body.require_string("email"); };
  const auto count = [](const JsonBody& body) { body.require_integer("count"); };
  const auto flag = [](const JsonBody& body) { body.optional_bool("complete"); };
  const auto note = [](const JsonBody& body) { body.optional_string("note", 5); };
  struct Case {
    std::string body;
    std::function<void(const JsonBody&)> read;
    int status;
    std::string error;
  };
  // Null counts as missing, and 3.5 is refused, not rounded. 18446744073709551615 is 2^64 - 1, an
  // integer too large for a signed 64-bit value. `short` has exactly the 5 characters allowed,
  // `too long` has 8. The last body holds the bytes FF FE, which are not UTF-8, so it already
  // fails in parsing.
  const std::vector<Case> cases = {
      {R"({"email":"a@b.example"})", email, 200, ""},
      {"{not json", email, 400, "Malformed JSON body"},
      {"", email, 400, "Malformed JSON body"},
      {R"({"email":"a"} trailing)", email, 400, "Malformed JSON body"},
      {"[1,2]", email, 400, "Request body must be a JSON object"},
      {"\"text\"", email, 400, "Request body must be a JSON object"},
      {"{}", email, 400, "Missing field 'email'"},
      {R"({"email":null})", email, 400, "Missing field 'email'"},
      {R"({"email":5})", email, 400, "Field 'email' must be a string"},
      {R"({"email":["a"]})", email, 400, "Field 'email' must be a string"},
      {R"({"count":3})", count, 200, ""},
      {R"({"count":"3"})", count, 400, "Field 'count' must be an integer"},
      {R"({"count":3.5})", count, 400, "Field 'count' must be an integer"},
      {R"({"count":18446744073709551615})", count, 400, "Field 'count' must be an integer"},
      {"{}", flag, 200, ""},
      {R"({"complete":"yes"})", flag, 400, "Field 'complete' must be true or false"},
      {R"({"note":"short"})", note, 200, ""},
      {R"({"note":"too long"})", note, 400, "Field 'note' is longer than 5 characters"},
      {"{\"email\":\"\xff\xfe\"}", email, 400, "Malformed JSON body"},
  };
  for (const auto& c : cases) {
    const auto [status, error] = outcome(c.body, c.read);
    EXPECT_EQ(status, c.status) << c.body;
    EXPECT_EQ(error, c.error) << c.body;
  }
}

TEST(JsonBody, TypedGettersReturnTheValues) {
  const auto body = JsonBody::parse(R"({"name":"Tower","count":-4,"on":true,"list":[1],"nested":{"a":1}})");
  EXPECT_EQ(body.require_string("name"), "Tower");
  EXPECT_EQ(body.require_integer("count"), -4);
  EXPECT_TRUE(body.require_bool("on"));
  EXPECT_EQ(body.require_array("list").size(), 1u);
  EXPECT_EQ(body.require_object("nested")["a"], 1);
  EXPECT_EQ(body.optional_string("absent"), std::nullopt);
  EXPECT_EQ(body.optional_integer("absent"), std::nullopt);
}

TEST(EmailAddress, NormalisesAndValidates) {
  EXPECT_EQ(normalise_email("  Sarah.Mitchell@Harbourside.EXAMPLE \n"), "sarah.mitchell@harbourside.example");
  struct Case {
    std::string email;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"sarah.mitchell@harbourside.example", true},
      {"jake+site@southerncross-electrical.com.au", true},
      {"a@b.co", true},
      {"", false},
      {"plainaddress", false},
      {"@no-local.example", false},
      {"two@@signs.example", false},
      {"a@b", false},
      {"a@b.c", false},
      {"a@-dash.example", false},
      {"a..b@c.example", false},
      {"' OR 1=1 --@x.example", false},
      {"admin'--@x.example", false},
      {"a b@c.example", false},
      {"a@c.example.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_email(c.email), c.valid) << c.email;
}

}  // namespace
}  // namespace mavoli::service
