// The host's side of choosing files: the file chooser (for files.choose and for the page's own
// <input type="file">) and drops of files on a window. Every chosen file becomes a handle in the
// shared FileHandles (file_handles.h); the page gets the handles.
#pragma once

#include <memory>

#include "facility.h"
#include "file_handles.h"

namespace mavoli {

std::unique_ptr<Facility> make_file_chooser_facility(std::shared_ptr<FileHandles> handles);

}  // namespace mavoli
