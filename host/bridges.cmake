# The command bridges (permission table and policy, HTTP bridge with its cookie store, shell open,
# notifications, downloads, media permissions, extra window commands). Included by
# host/CMakeLists.txt, which compiles MAVOLI_BRIDGE_SOURCES into the host and builds each file of
# MAVOLI_BRIDGE_TESTS as a GoogleTest program of its own (bridge_cookie_store_test.cpp has its own
# main(), which also runs the crash test's child process).
list(APPEND MAVOLI_BRIDGE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/bridge_facilities.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/cookie_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/downloads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/http_bridge.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/http_scope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/main_context_post.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/media_permissions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/notifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/permissions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/shell_open.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/window_commands.cpp
)

list(APPEND MAVOLI_BRIDGE_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/bridge_cookie_store_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/bridge_downloads_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/bridge_http_bridge_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/bridge_http_scope_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/bridge_media_permissions_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/bridge_notifications_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/bridge_permissions_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/bridge_shell_open_test.cpp
)

# These facilities' factories (external_facilities.h) are defined in bridge_facilities.cpp.
list(APPEND MAVOLI_PROVIDED_FACILITIES http_bridge shell_open notifications)

list(APPEND MAVOLI_BRIDGE_PKGS webkit2gtk-4.1 gtk+-3.0 libsoup-3.0 gio-2.0 gio-unix-2.0 nlohmann_json)

# The HTTP bridge and cookie tests run a local TLS server (cpp-httplib with OpenSSL) and make a
# throw-away CA with the openssl command at test time. Link this to the bridge test programs.
pkg_check_modules(MAVOLI_BRIDGE_TEST_DEPS REQUIRED IMPORTED_TARGET cpp-httplib openssl)
set(MAVOLI_BRIDGE_TEST_LIBS PkgConfig::MAVOLI_BRIDGE_TEST_DEPS)
