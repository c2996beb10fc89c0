// Money, dates and the other typed body values, checked against the cases the interface's tests read too.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/calendar_dates.hpp"
#include "core/decimal_money.hpp"
#include "core/http_error.hpp"
#include "core/json_body.hpp"

namespace mavoli::service {
namespace {

using nlohmann::json;

// Checks the parsers for money, dates and instants, then the JsonBody readers built for request
// fields. Money and dates take their rows from JSON files read by name from MAVOLI_VECTORS_DIR;
// instants and body fields have their tables here. A row holds either the expected value or the
// expected refusal, and failures print the row or field concerned. A missing file throws, so a
// test cannot pass by looping over no rows.
json shared_cases(const std::string& name) {
  std::ifstream file(std::string(MAVOLI_VECTORS_DIR) + "/" + name);
  if (!file) throw std::runtime_error("missing shared cases " + name);
  return json::parse(file);
}

TEST(SharedMoneyCases, ParseRoundPercentageAndSum) {
  const auto cases = shared_cases("money.json");
  for (const auto& c : cases.at("parse")) {
    const auto parsed = parse_money(c.at("input").get<std::string>());
    // The presence of "error" decides which kind of row this is: a refusal must give no amount as
    // well as the exact message.
    if (c.contains("error")) {
      EXPECT_FALSE(parsed.amount) << c.dump();
      EXPECT_EQ(parsed.error, c.at("error")) << c.dump();
    } else {
      // Fatal on purpose, since the next line dereferences the amount.
      ASSERT_TRUE(parsed.amount) << c.dump() << " " << parsed.error;
      EXPECT_EQ(parsed.amount->to_string(), c.at("amount")) << c.dump();
    }
  }
  for (const auto& c : cases.at("round")) {
    EXPECT_EQ(round_money_text(c.at("amount").get<std::string>()), c.at("rounded").get<std::string>()) << c.dump();
  }
  for (const auto& c : cases.at("percentage")) {
    const auto amount = parse_money(c.at("amount").get<std::string>()).amount;
    ASSERT_TRUE(amount) << c.dump();
    // The percentage is passed as text, like the amounts, so no case goes through a floating-point
    // number on its way in.
    EXPECT_EQ(amount->percentage(c.at("percent").get<std::string>()).to_string(), c.at("result")) << c.dump();
  }
  for (const auto& c : cases.at("sum")) {
    std::vector<Money> amounts;
    for (const auto& text : c.at("amounts")) amounts.push_back(*parse_money(text.get<std::string>()).amount);
    EXPECT_EQ(sum_money(amounts).to_string(), c.at("total")) << c.dump();
  }
}

TEST(SharedDateCases, CalendarDates) {
  for (const auto& c : shared_cases("dates.json").at("parseDate")) {
    const auto parsed = parse_calendar_date(c.at("input").get<std::string>());
    if (c.contains("error")) {
      EXPECT_FALSE(parsed.value) << c.dump();
      EXPECT_EQ(parsed.error, c.at("error")) << c.dump();
    } else {
      // Compares the optional itself with the text. An empty optional equals no string, so a
      // wrongly refused date fails here without being dereferenced.
      EXPECT_EQ(parsed.value, c.at("date").get<std::string>()) << c.dump();
    }
  }
}

TEST(BodyValues, InstantsAreStoredInUtc) {
  struct Case {
    std::string input;
    std::string stored;  // empty: refused
  };
  // The offset is subtracted to reach UTC, which can change the day or the year: 00:30 at +10:00
  // is 14:30 the day before, and 23:59:59.999 at -01:00 is 00:59:59.999 on 1 January. Missing
  // seconds become 00 and the fraction is written with three digits. The last four rows fail on a
  // day February lacks, hour 24, a space in place of the T, and an offset without its colon.
  const std::vector<Case> cases = {
      {"2026-06-30T14:30:00Z", "2026-06-30T14:30:00.000Z"},
      {"2026-07-01T00:30:00.5+10:00", "2026-06-30T14:30:00.500Z"},
      {"2026-01-01T00:15-05:30", "2026-01-01T05:45:00.000Z"},
      {"2026-12-31T23:59:59.999-01:00", "2027-01-01T00:59:59.999Z"},
      {"2026-06-30T14:30:00", ""},  // no zone: whose afternoon?
      {"2026-02-30T10:00:00Z", ""},
      {"2026-06-30T24:00:00Z", ""},
      {"2026-06-30 14:30:00Z", ""},
      {"2026-06-30T14:30:00+1000", ""},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_instant(c.input);
    // A refused instant has no value and becomes "", which matches the empty "stored" of the
    // refusal rows.
    EXPECT_EQ(parsed.value.value_or(""), c.stored) << c.input;
  }
}

// One rule for typed fields: absent, null and blank are "not given"; anything else must be valid.
TEST(BodyValues, TypedFieldsShareOneRuleAndNameTheField) {
  const auto body = JsonBody::parse(R"({
    "blank": "  ", "nothing": null, "amount": "$1,200.50", "number": 99.5, "tooPrecise": "1.005",
    "start": "2026-07-01", "badDate": "01/07/2026", "status": "open", "other": "deleted",
    "address": {"city": "Sydney", "postcode": 2000}, "notObject": [1]
  })");
  for (const char* field : {"blank", "nothing", "missing"}) {
    EXPECT_FALSE(body.given(field)) << field;
    EXPECT_FALSE(body.optional_money(field)) << field;
    EXPECT_FALSE(body.optional_date(field)) << field;
    // Blank text is not in the allowed list either, yet it counts as not given and is not refused.
    EXPECT_FALSE(body.optional_enum(field, {"open"})) << field;
  }
  // Amounts are compared in whole cents: the text "$1,200.50" loses its sign and comma and gives
  // 120050, and the JSON number 99.5 gives 9950.
  EXPECT_EQ(body.require_money("amount").cents(), 120050);
  EXPECT_EQ(body.require_money("number").cents(), 9950);
  EXPECT_EQ(body.require_date("start"), "2026-07-01");
  EXPECT_EQ(body.require_enum("status", {"open", "closed"}), "open");
  EXPECT_EQ(body.require_nested("address").require_string("city"), "Sydney");

  // Holds the read as a function so that it runs inside the try block below and not while the
  // table is being built.
  struct Refusal {
    std::function<void()> read;
    std::string error;
  };
  // Each message names the field, with the outer name in front for nested ones, as in
  // 'address.postcode'. A blank required field is reported as missing, not as a bad amount, and
  // the number 2000 is not turned into text for require_string.
  const std::vector<Refusal> refusals = {
      {[&] { body.require_money("blank"); }, "Missing field 'blank'"},
      {[&] { body.require_money("tooPrecise"); }, "Field 'tooPrecise' has more than two decimals"},
      {[&] { body.require_money("status"); }, "Field 'status' is not an amount"},
      {[&] { body.require_date("badDate"); }, "Field 'badDate' is not a date (yyyy-MM-dd)"},
      {[&] { body.require_enum("other", {"open", "closed"}); }, "Field 'other' must be one of open, closed"},
      {[&] { body.require_nested("address").require_string("postcode"); }, "Field 'address.postcode' must be a string"},
      {[&] { body.require_nested("address").require_string("street"); }, "Missing field 'address.street'"},
      {[&] { body.require_nested("notObject"); }, "Field 'notObject' must be an object"},
  };
  for (const auto& refusal : refusals) {
    try {
      refusal.read();
      // Records the failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << "accepted; expected " << refusal.error;
    } catch (const HttpError& error) {
      EXPECT_EQ(error.status(), 400);
      EXPECT_EQ(error.error(), refusal.error);
    }
  }
}

}  // namespace
}  // namespace mavoli::service
