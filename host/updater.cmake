# The self-updater (manifest check, minisign-verified download, install per package kind) and its
# tests. Included by host/CMakeLists.txt, which compiles MAVOLI_UPDATER_SOURCES into the host and
# MAVOLI_UPDATER_TESTS into one GoogleTest program (linked with cpp-httplib and openssl: the tests
# run a loopback HTTPS server). The tests call the minisign and openssl programs to make their keys,
# signatures and test CA at run time.
list(APPEND MAVOLI_UPDATER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/src/version.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/minisign.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/updater_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/updater_manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/updater_worker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/updater_http.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/updater_install.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/updater.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/updater_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/updater_facility.cpp
)
list(APPEND MAVOLI_UPDATER_TESTS
  ${CMAKE_CURRENT_LIST_DIR}/tests/updater_test_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/updater_signature_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/updater_manifest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/updater_install_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/updater_service_test.cpp
)
