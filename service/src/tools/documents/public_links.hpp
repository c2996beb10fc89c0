#pragma once

#include <string_view>
#include <vector>

#include "core/database.hpp"
#include "core/routes.hpp"
#include "tools/documents/document_records.hpp"

namespace mavoli::service::tools::documents {

// Public links: a set of a project's documents shared with people outside the system for 7 or 30 days. The
// token is 32 random bytes shown once to its creator and kept only as its SHA-256; whoever holds it may read
// the link's page and download exactly the link's documents until it expires (410 after). Every use counts as
// an access.

void create_public_link_tables(Connection& db);

// POST /api/documents/public-link, GET /api/public/documents/{token}, GET /api/files/download.
void declare_public_link_routes(RouteTable& routes);

// The ZIP of POST /api/documents/downloadzip asked for with a token.
void public_zip(Request& request, const JsonBody& body);

// Answers with a ZIP of the records' files named `name` (defined with the register's routes).
void send_zip(Request& request, const std::vector<DocumentRecord>& records, std::string_view name);

}  // namespace mavoli::service::tools::documents
