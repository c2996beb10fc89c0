#pragma once

#include "core/database.hpp"
#include "core/file_store.hpp"
#include "core/result.hpp"

namespace mavoli::service {

// The demonstration project mail of the tower: requests for information, instructions, notices and
// transmittals of the seeded drawings between the builder, the electricians and the engineers, with replies
// forming threads, statuses with their history, requested responses, attached files, a few drafts, and the
// demonstration project manager's signatures and text template. Runs after the demonstration documents, in its
// own transaction; files written are removed on failure.
Status seed_demo_mail(Connection& db, const FileStore& objects);

}  // namespace mavoli::service
