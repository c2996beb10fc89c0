# The Debian package "mavoli": the host program, its launcher (which also claims mavoli:// links)
# and its icons. Built by `cpack -G DEB` in a configured build folder; scripts/build-deb.sh does the
# whole job. Only the "desktop" install component goes into the package, so the service, tools and
# tests of the same build never end up in it.

include(GNUInstallDirs)

set(MAVOLI_PACKAGE_MAINTAINER "Mavoli Desktop Team <desktop@mavoli.example>" CACHE STRING
  "Maintainer field of the Debian package")

set(MAVOLI_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS mavoli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
install(FILES ${MAVOLI_PACKAGING_DIR}/mavoli.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
# packaging/icons is laid out as the hicolor theme wants it (SIZExSIZE/apps, scalable/apps).
install(DIRECTORY ${MAVOLI_PACKAGING_DIR}/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT desktop
  FILES_MATCHING PATTERN "*.png" PATTERN "*.svg")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mavoli)
set(CPACK_PACKAGE_VERSION ${MAVOLI_VERSION})
set(CPACK_PACKAGE_VENDOR "Mavoli")
set(CPACK_PACKAGE_CONTACT ${MAVOLI_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Construction project management desktop client")
set(CPACK_PACKAGE_DESCRIPTION
  "Mavoli for the Linux desktop: projects, documents, correspondence, commercial management,\n"
  "safety and site management in one window, with a tray icon, mavoli:// links, desktop\n"
  "notifications and signed self-updates from the platform service.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# One component of this build only, packed as a single package without a component suffix.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};mavoli;desktop;/")
# The package carries a stripped program; the build folder keeps the one with debug information.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # mavoli_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The shared libraries the program links (WebKitGTK, GTK, libsoup, libsodium, brotli, ...) become
# Depends through dpkg-shlibdeps, with the versions the build was linked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Needed at run time without being linked: the system's CA list for HTTPS to the service.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
# Loaded when present: the tray icon's library (opened at run time), the authorisation prompt the
# updater uses to install a new package for a user who is not root, and the desktop database tools
# the maintainer scripts call.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "libayatana-appindicator3-1 | libappindicator3-1, pkexec, desktop-file-utils, gtk-update-icon-cache")
# Refreshes the desktop database and icon cache after installation (see the script for removal).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${MAVOLI_PACKAGING_DIR}/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Run by cpack before it packs: a package never ships the development signing key, which would let
# anyone holding that key's secret half sign updates for every installed copy.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/package-checks.cmake @ONLY CONTENT [=[
if("@MAVOLI_UPDATER_PUBLIC_KEY@" STREQUAL "")
  message(FATAL_ERROR "MAVOLI_UPDATER_PUBLIC_KEY is empty: a package must carry the release signing key "
                      "(configure with -DMAVOLI_UPDATER_PUBLIC_KEY=..., or scripts/build-deb.sh --public-key)")
endif()
]=])
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package-checks.cmake)

include(CPack)
