// Sweeps over every declared route of the running service: nothing but a public route answers without a
// session, no organisation or project route serves someone outside it, and a corpus of malformed bodies and
// paths never ends in a server error.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "demo_service_fixture.hpp"

namespace mavoli::service::testing {
namespace {

using nlohmann::json;

struct Target {
  std::string organisation_id;
  std::string project_id;
};

// The route's path with its parameters filled in, and the ids also offered in the query and the body, where
// routes that take them from there look.
std::string path_for(const RouteInfo& route, const Target& target) {
  std::string path;
  std::size_t at = 0;
  while (at < route.path.size()) {
    const auto open = route.path.find('{', at);
    if (open == std::string::npos) {
      path += route.path.substr(at);
      break;
    }
    path += route.path.substr(at, open - at);
    const auto close = route.path.find('}', open);
    const auto name = route.path.substr(open + 1, close - open - 1);
    if (name == "organisationId") path += target.organisation_id;
    else if (name == "projectId") path += target.project_id;
    else if (name.ends_with("...")) path += "area/item.txt";
    else path += "00000000-0000-0000-0000-000000000000";
    at = close + 1;
  }
  return path + "?organisationId=" + target.organisation_id + "&projectId=" + target.project_id;
}

json body_for(const Target& target) {
  return {{"organisationId", target.organisation_id}, {"projectId", target.project_id}};
}

class RouteSweepTest : public DemoServiceTest {
 protected:
  std::vector<RouteInfo> routes() const { return running_->service().routes(); }

  // What the demo account holds in the tower, as its project layout says.
  std::set<std::string> tower_keys_of(const std::string& email) {
    const auto layout = send("GET", std::string("/api/project/") + demo::kHarbourside + "/" + demo::kTower + "/layout",
                             email);
    std::set<std::string> keys;
    for (const auto& [tool, held] : layout.body["projectPermissions"].items()) {
      for (const auto& key : held) keys.insert(key.get<std::string>());
    }
    return keys;
  }
};

TEST_F(RouteSweepTest, EveryRouteButThePublicOnesNeedsASession) {
  const auto all = routes();
  ASSERT_GT(all.size(), 40u);
  std::size_t public_routes = 0;
  for (const auto& route : all) {
    if (route.scope == Scope::Public) {
      ++public_routes;
      continue;
    }
    const Target target{demo::kHarbourside, demo::kTower};
    const auto answer = send(route.method, path_for(route, target), "", route.method == "GET" ? json() : body_for(target));
    EXPECT_EQ(answer.status, 401) << route.module << ": " << route.method << " " << route.path;
    EXPECT_EQ(answer.body.value("success", true), false) << route.path;
  }
  // The sign-in routes, the desktop updates and the like; a route made public by mistake shows up here.
  EXPECT_LT(public_routes, all.size() / 3);
}

// For each module's organisation and project routes: someone of another organisation, a guest without the
// route's key, and a write to an archived project are refused, and nothing is stored.
TEST_F(RouteSweepTest, OutsidersGuestsWithoutTheKeyAndArchivedProjectsAreRefused) {
  const auto jake_holds = tower_keys_of(demo::kJake);
  const auto before = dump_without_sessions();
  std::map<std::string, int> refusals_per_module;
  for (const auto& route : routes()) {
    if (route.scope != Scope::Organisation && route.scope != Scope::Project) continue;
    struct Case {
      std::string who;
      std::string email;
      Target target;
    };
    std::vector<Case> cases;
    if (route.scope == Scope::Organisation) {
      // Sarah administers Harbourside and has nothing to do with Kestrel.
      cases.push_back({"another organisation's user", demo::kSarah, {demo::kKestrel, demo::kTower}});
      if (!route.permission.empty())
        cases.push_back({"a guest without the key", demo::kJake, {demo::kHarbourside, demo::kTower}});
    } else {
      // Jake (Southern Cross) is on the tower only, not on Harbourside's other project.
      cases.push_back({"another organisation's user", demo::kJake, {demo::kHarbourside, demo::kNewtown}});
      if (!route.permission.empty() && !jake_holds.contains(route.permission))
        cases.push_back({"a guest without the key", demo::kJake, {demo::kHarbourside, demo::kTower}});
      if (route.writes) cases.push_back({"an archived project", demo::kSarah, {demo::kHarbourside, demo::kNewtown}});
    }
    for (const auto& c : cases) {
      const auto answer =
          send(route.method, path_for(route, c.target), c.email, route.method == "GET" ? json() : body_for(c.target));
      EXPECT_TRUE(answer.status == 403 || answer.status == 404)
          << c.who << " got " << answer.status << " from " << route.module << ": " << route.method << " " << route.path;
      ++refusals_per_module[route.module];
    }
  }
  EXPECT_EQ(dump_without_sessions(), before);
  for (const char* module :
       {"organisations", "projects", "permission_pages", "organisation_settings", "dashboards", "images"}) {
    EXPECT_GT(refusals_per_module[module], 0) << module << " has no organisation or project route in the sweep";
  }
}

// Bodies and paths that have broken services like this one: wrong JSON types where ids are read, ids that
// look like paths or operators, nesting, numbers out of range, very long segments. Each is refused or
// answered, never a server error.
TEST_F(RouteSweepTest, MalformedBodiesAndPathsNeverCauseAServerError) {
  const std::vector<std::string> bodies = {
      "",
      "[]",
      "\"text\"",
      "{\"organisationId\": 5, \"projectId\": true}",
      "{\"organisationId\": {\"$ne\": null}, \"projectId\": [\"x\"]}",
      "{\"organisationId\": \"../../etc\", \"projectId\": \"%00\"}",
      "{\"organisationId\": null, \"name\": 1e999}",
      "{\"name\": \"a\", \"name\": \"b\", \"amount\": -0.0, \"count\": 18446744073709551616}",
      std::string(2000, '[') + std::string(2000, ']'),
      "{\"email\": \"\\ud800\"}",
  };
  const std::vector<std::string> paths = {
      "/api/organisation/%2e%2e/layout",
      "/api/project/%00/x/layout",
      "/api/project/" + std::string(5000, 'a') + "/b/layout",
      "/api/organisations/",
      "/api/organisations//user-applications",
      "/api/permissions/template/%2F..%2Fpermissions/permissions",
      "/api/search?q=%25%27%22%3B--&organisationId=%2e%2e",
  };
  auto client = running_->client();
  const auto cookie = cookie_of(demo::kSarah);
  for (const auto& route : routes()) {
    if (route.method == "GET") continue;
    const auto path = path_for(route, {demo::kHarbourside, demo::kTower});
    for (const auto& body : bodies) {
      const httplib::Headers headers = {{"Cookie", cookie}};
      auto answer = route.method == "POST"    ? client->Post(path, headers, body, "application/json")
                    : route.method == "PUT"   ? client->Put(path, headers, body, "application/json")
                    : route.method == "PATCH" ? client->Patch(path, headers, body, "application/json")
                                              : client->Delete(path, headers, body, "application/json");
      ASSERT_TRUE(answer) << route.path;
      EXPECT_LT(answer->status, 500) << route.method << " " << route.path << " with " << body.substr(0, 60);
    }
  }
  for (const auto& path : paths) {
    auto answer = client->Get(path, {{"Cookie", cookie}});
    ASSERT_TRUE(answer) << path.substr(0, 80);
    EXPECT_LT(answer->status, 500) << path.substr(0, 80);
  }
}

}  // namespace
}  // namespace mavoli::service::testing
