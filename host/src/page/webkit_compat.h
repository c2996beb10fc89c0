// What the host assumes of WebKitGTK, in one place: the oldest release it is written against and
// the release it actually runs with. Code that must differ between releases goes here, behind a
// function, rather than into the facilities.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

// Script message replies (register_script_message_handler_with_reply, WebKitScriptMessageReply) and
// webkit_web_view_evaluate_javascript arrived in 2.40.
#if !WEBKIT_CHECK_VERSION(2, 40, 0)
#error "the host needs WebKitGTK 2.40 or later"
#endif

namespace mavoli {

inline constexpr unsigned kWebKitOldestMajor = 2;
inline constexpr unsigned kWebKitOldestMinor = 40;

// The release loaded at run time ("2.50.6"), which may be newer than the headers the program was
// built with.
inline std::string webkit_runtime_version() {
  return std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

// False when the loaded library is older than the oldest release the host is written against (a
// package installed beside an older system library, for example).
inline bool webkit_runtime_is_supported() {
  return webkit_get_major_version() > kWebKitOldestMajor ||
         (webkit_get_major_version() == kWebKitOldestMajor && webkit_get_minor_version() >= kWebKitOldestMinor);
}

}  // namespace mavoli
