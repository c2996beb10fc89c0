#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "running_service.hpp"
#include "service_test_support.hpp"

namespace mavoli::service::testing {

// The demonstration people and places (fixed ids in seed/demo.json).
namespace demo {
inline constexpr const char* kPassword = "Demo-Password-1";
inline constexpr const char* kSarah = "sarah.mitchell@harbourside.example";  // Harbourside administrator
inline constexpr const char* kDaniel = "daniel.nguyen@harbourside.example";  // administrator of both projects
inline constexpr const char* kLiam = "liam.oconnor@harbourside.example";     // Site Supervisor on the tower
inline constexpr const char* kJake =
    "jake.thompson@southerncross-electrical.example";  // Subcontractor on the tower
inline constexpr const char* kPriya =
    "priya.sharma@kestrel-structural.example";  // Design Consultant on the tower
inline constexpr const char* kHarbourside = "0b6d2f4e-8a31-4c57-9e12-5f3a7c1d9e01";
inline constexpr const char* kSouthernCross = "3c9e7a12-54bd-4f0e-a6c8-2d1b9f4e7a02";
inline constexpr const char* kKestrel = "7a4f1c3e-2b68-4d9a-8e05-c6b2d4a1f903";
inline constexpr const char* kTower = "5e2a9d7c-1f43-4b86-a0d9-8c3e6f2b1a11";
inline constexpr const char* kNewtown = "9d1b3f6a-7c25-4e08-b4a2-1e7d5c9f3b12";  // archived
inline constexpr const char* kSarahId = "c1a7e3f5-9b24-4d6e-8f10-2a5c7e9b3d21";
inline constexpr const char* kDanielId = "d2b8f4a6-0c35-4e7f-9a21-3b6d8f0c4e22";
inline constexpr const char* kLiamId = "e3c9a5b7-1d46-4f80-ab32-4c7e9a1d5f23";
inline constexpr const char* kJakeId = "f4dab6c8-2e57-4091-bc43-5d8fab2e6024";
inline constexpr const char* kMickPersonId = "b6fcd8ea-4a79-42b3-9e65-7fabcd408226";
}  // namespace demo

// The service with the demonstration data, running for one test, with the helpers the HTTP tests share.
class DemoServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_.data_dir = folder_.path() / "data";
    options_.port = 0;
    options_.seed = SeedMode::Demo;
    options_.demo_password = demo::kPassword;
    options_.fast_password_hashing = true;
    running_ = std::make_unique<RunningService>(options_);
  }

  // A session of the account, signed in once per test.
  const std::string& cookie_of(const std::string& email) {
    auto it = cookies_.find(email);
    if (it == cookies_.end())
      it = cookies_.emplace(email, signed_in_cookie(*running_, email, demo::kPassword)).first;
    return it->second;
  }

  // The answer's status and JSON body (null when the body is not JSON); fails the test without an answer.
  struct Answer {
    int status = 0;
    nlohmann::json body;
  };
  Answer send(const std::string& method, const std::string& path, const std::string& email,
              const nlohmann::json& body = nullptr) {
    auto result = call(*running_, method, path, email.empty() ? std::string() : cookie_of(email), body);
    if (!result) throw std::runtime_error("no answer to " + method + " " + path);
    return {result->status, nlohmann::json::parse(result->body, nullptr, false)};
  }

  // A connection of the test's own to the service's database, for arranging and inspecting rows.
  Connection database() { return Connection::open(running_->service().database_path().string()).value(); }

  std::string single_text(const std::string& sql, const std::string& parameter = "") {
    auto connection = database();
    auto row = connection.prepare(sql);
    if (!parameter.empty()) row.bind_all(parameter);
    return row.step() && !row.is_null(0) ? row.text(0) : "";
  }

  // Everything stored except sessions, which every sign-in adds to.
  std::string dump_without_sessions() {
    const auto dump = dump_database(running_->service().database_path());
    const auto start = dump.find("== sessions");
    return dump.substr(0, start) + dump.substr(dump.find("== ", start + 3));
  }

  TemporaryFolder folder_;
  ServiceOptions options_;
  std::unique_ptr<RunningService> running_;
  std::map<std::string, std::string> cookies_;
};

}  // namespace mavoli::service::testing
