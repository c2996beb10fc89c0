/*
 * Registers a development POST route and handles it by filling one project with generated
 * documents. The handler reads two optional counts from the JSON body, refuses values out of range
 * with a 400, and passes the rest to the seeding function with the caller's database, object store
 * and user id. The answer carries what that function returned.
 */
#include "tools/documents/bench_documents.hpp"

#include "core/http_error.hpp"
#include "core/json_reply.hpp"
#include "seed/demo_documents.hpp"

namespace mavoli::service::tools::documents {
namespace {

// Body {organisationId, projectId, numbers? (default 1000), revisions? (default 10)}: `numbers` document
// numbers of `revisions` revisions each over fifteen disciplines, each revision with its own small PDF.
void bench_seed(Request& request) {
  const auto& project = request.project();
  const auto body = request.json();
  const auto numbers = body.optional_integer("numbers").value_or(1000);
  const auto revisions = body.optional_integer("revisions").value_or(10);
  // Both limits are checked before the casts to int below and before anything is seeded. They cap
  // one call at 5000 × 20 = 100,000 revisions; the defaults give 1000 × 10 = 10,000.
  if (numbers < 1 || numbers > 5000) throw HttpError(400, "Invalid field: numbers");
  if (revisions < 1 || revisions > 20) throw HttpError(400, "Invalid field: revisions");
  const auto made = seed_bench_documents(request.db(), request.exchange.state.objects, project.organisation_id,
                                         project.id, request.user().user.id, static_cast<int>(numbers),
                                         static_cast<int>(revisions));
  reply_success(request.response(), {{"created", made}});
}

}  // namespace

void declare_bench_routes(RouteTable& routes) {
  routes.add({.method = "POST", .path = "/api/dev/documents/bench-seed", .scope = Scope::Project,
              .permission = "can_upload_documents", .writes = true, .development = true,
              .organisation_id = IdSource::body("organisationId"), .project_id = IdSource::body("projectId"),
              .handler = bench_seed});
}

}  // namespace mavoli::service::tools::documents
