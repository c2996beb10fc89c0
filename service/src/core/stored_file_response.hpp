#pragma once

#include <httplib.h>

#include <filesystem>

namespace mavoli::service {

// Answers with a file of the object store, read in pieces as the client takes them, with the content type of
// its extension. Stored files come from users, so the answer also tells browsers never to run one as a page
// of this origin. HttpError 404 when the file cannot be opened.
void send_stored_file(httplib::Response& response, const std::filesystem::path& path);

}  // namespace mavoli::service
