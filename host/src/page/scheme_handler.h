// Serves the embedded interface to the web views under app://localhost/.
//
// Every request is answered from the embedded table (which falls back to the page shell for paths
// the single-page router owns) with a Content-Type from the file's extension and no other header.
// Each request is finished exactly once, with an error when nothing can be served.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "app_origin.h"
#include "context.h"
#include "expected.h"

namespace mavoli {


// The table path for a request URI: the host must be "localhost" (no user, no port); the path is
// percent-decoded once, empty and "." segments are dropped (so "//" collapses and a trailing "/"
// goes), and a ".." segment, a NUL byte or a broken escape refuses the request. Table paths never
// leave the table, but nothing that looks like a way out is passed on either.
Expected<std::string> asset_path_for_request(std::string_view request_uri);

void answer_scheme_request(WebKitURISchemeRequest* request, const AssetLookup& assets);

}  // namespace mavoli
