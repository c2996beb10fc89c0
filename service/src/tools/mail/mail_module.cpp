// Project mail: the formal correspondence of a project. Mail is written as a draft or sent to people of the
// project, numbered by the organisation's and the type's prefixes when sent, given a status and a requested
// response, replied to and forwarded in threads, and carries uploaded files and references to records.

#include "core/module.hpp"
#include "tools/mail/mail_records.hpp"
#include "tools/mail/mail_routes.hpp"

namespace mavoli::service::tools::mail {
namespace {

const Migration kMigrations[] = {{1, "mail_items", create_mail_tables}};

void declare_routes(RouteTable& routes) {
  declare_item_routes(routes);
  declare_compose_routes(routes);
  declare_file_routes(routes);
  declare_personal_routes(routes);
  declare_bench_routes(routes);
}

const ModuleRegistration registered{{.name = "mail",
                                     .migrations = {std::begin(kMigrations), std::end(kMigrations)},
                                     .routes = declare_routes,
                                     .transitions = {},
                                     .search = {},
                                     .badges = {},
                                     .attachments = {}}};

}  // namespace
}  // namespace mavoli::service::tools::mail
