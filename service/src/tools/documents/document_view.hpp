#pragma once

#include "core/routes.hpp"

namespace mavoli::service::tools::documents {

// What the document viewer reads besides the files: the view page's documents, documents by number (the
// links found in a drawing), the project's PDFs for overlays and adding, and the revisions of one number.
void declare_document_view_routes(RouteTable& routes);

}  // namespace mavoli::service::tools::documents
