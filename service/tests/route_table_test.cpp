// The declared route table: what it refuses at start, and the order it installs routes in.

#include "core/routes.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/json_reply.hpp"
#include "service_test_support.hpp"

namespace mavoli::service {
namespace {

using testing::TemporaryFolder;

// Fills in a route whose handler only echoes the request path, so a case spells out just what
// matters to it.
Route route(std::string method, std::string path, Scope scope = Scope::User, std::string_view permission = {}) {
  Route r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.scope = scope;
  r.permission = permission;
  r.handler = [](Request& request) { reply_success(request.response(), {{"path", request.exchange.request.path}}); };
  return r;
}

// Member order matters: the database and the object store live inside `folder_`, and `router_` is
// built from `server_` and `state_`. Destruction runs in reverse, so the router goes first and the
// folder last.
class RouteTableTest : public ::testing::Test {
 protected:
  TemporaryFolder folder_;
  ServiceState state_{ConnectionPool((folder_.path() / "db.sqlite").string()),
                      PasswordHasher(PasswordHasher::Cost::Fast),
                      SessionStore(),
                      Outbox(),
                      FileStore(folder_.path() / "objects"),
                      StatusTransitions()};
  httplib::Server server_;
  Router router_{server_, state_};
};

TEST_F(RouteTableTest, RefusesTablesThatCannotWorkAsWritten) {
  struct Case {
    std::string why;
    std::vector<Route> routes;
  };
  Route organisation_from_nowhere = route("GET", "/api/things", Scope::Organisation);
  Route project_key_on_organisation = route("GET", "/api/organisation/{organisationId}/x", Scope::Organisation,
                                            "can_view_permits");
  Route streamed_post = route("POST", "/upload/{key...}", Scope::User);
  // `route` has set an ordinary handler, so it is cleared here: with only the stream handler left,
  // the POST method is what remains to refuse.
  streamed_post.handler = nullptr;
  streamed_post.stream_handler = [](Request&, const BodyStream&) {};
  Route form_put = route("PUT", "/api/pictures", Scope::User);
  form_put.form = FormLimits{.max_file_bytes = 1024};
  // Parameter names do not tell routes apart: `/api/a/{id}` and `/api/a/{other}` match the same
  // paths, so the pair counts as a duplicate.
  const std::vector<Case> cases = {
      {"the same route twice", {route("GET", "/api/a/{id}"), route("GET", "/api/a/{other}")}},
      {"a rest-of-path route twice", {route("GET", "/api/files/{key...}"), route("GET", "/api/files/{path...}")}},
      {"a key missing from the catalogue",
       {route("GET", "/api/project/{organisationId}/{projectId}/x", Scope::Project, "can_view_unicorns")}},
      {"an organisation route without its id", {organisation_from_nowhere}},
      {"a project key asked in an organisation", {project_key_on_organisation}},
      {"a key on a route with no place to hold it", {route("GET", "/api/mine", Scope::User, "can_view_directory")}},
      {"a parameter named twice", {route("GET", "/api/{id}/{id}")}},
      {"a streamed body on a POST", {streamed_post}},
      {"a form upload on a PUT", {form_put}},
  };
  for (const auto& c : cases) {
    // A new table for each case keeps the routes of one from clashing with the next. Adding and
    // installing are both inside the check, so the refusal may come from either step.
    RouteTable table;
    table.set_module("example");
    EXPECT_THROW(
        {
          for (const auto& r : c.routes) table.add(r);
          table.install(router_);
        },
        std::logic_error)
        << c.why;
  }
}

// Literal segments are tried before parameters whatever order modules declare them in, so a search route is
// never taken for a record id.
TEST_F(RouteTableTest, SpecificRoutesAnswerBeforeParameterRoutes) {
  // The parameter route is added before the search route, so plain declaration order would hand
  // `/api/things/search` to `{id}`.
  RouteTable table;
  table.set_module("example");
  table.add(route("GET", "/api/things/{id}", Scope::Public));
  table.add(route("GET", "/api/things/search", Scope::Public));
  table.add(route("GET", "/api/things/{id}/parts/{part}", Scope::Public));
  table.install(router_);
  const auto port = server_.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server_.listen_after_bind(); });
  httplib::Client client("127.0.0.1", port);
  auto search = client.Get("/api/things/search");
  auto parts = client.Get("/api/things/7/parts/9");
  // Stopping and joining come before the assertions: a failed ASSERT returns at once, and
  // destroying a thread that is still joinable ends the program.
  server_.stop();
  thread.join();
  ASSERT_TRUE(search);
  EXPECT_EQ(search->status, 200);
  // The `{id}` route would also answer the search path with 200, so the status alone does not show
  // which route took it; the table's order after installing does.
  const auto names = table.routes();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].path, "/api/things/search");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->status, 200);
}

}  // namespace
}  // namespace mavoli::service
