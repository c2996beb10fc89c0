# The embedded file table: the interface build and assets/ packed into the host by mavoli-asset-packer.
#
# Defines
#   mavoli_embedded_assets   static library: the packed table + asset_table.cpp (mavoli::assets::serve ...)
#   mavoli_test_assets       static library: host/tests/fixtures/assets packed as mavoli::assets::fixture_table()
#   MAVOLI_ASSET_TEST_LIBS   what a test executable links to test against the fixture table
# Needs the mavoli-asset-packer target (tools/) and the cache variables MAVOLI_CLIENT_BUILD_DIR and
# MAVOLI_ASSETS_DIR.

pkg_check_modules(MAVOLI_BROTLIDEC REQUIRED IMPORTED_TARGET GLOBAL libbrotlidec)

# Packs ROOTS (in order) into a static library defining
# `const mavoli::assets::Table& mavoli::assets::<FUNCTION>() noexcept`.
function(mavoli_add_asset_table target)
  cmake_parse_arguments(ARG "" "FUNCTION" "ROOTS;EXTRA_SOURCES" ${ARGN})
  set(generated_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(source ${generated_dir}/${ARG_FUNCTION}.cpp)
  set(blob ${generated_dir}/${ARG_FUNCTION}.bin)
  set(listing_file ${generated_dir}/${ARG_FUNCTION}.inputs)

  set(inputs)
  foreach(root IN LISTS ARG_ROOTS)
    file(GLOB_RECURSE root_files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${root}/*")
    list(APPEND inputs ${root_files})
  endforeach()
  list(SORT inputs)

  # Deleting a file touches no remaining dependency; this listing changes instead (the globs above are checked
  # on every build), so a removal repacks too. Written only when different, so an unchanged tree stays built.
  string(REPLACE ";" "\n" listing "${inputs}")
  set(previous_listing "")
  if(EXISTS ${listing_file})
    file(READ ${listing_file} previous_listing)
  endif()
  if(NOT previous_listing STREQUAL listing)
    file(WRITE ${listing_file} "${listing}")
  endif()

  add_custom_command(
    OUTPUT ${source} ${blob}
    COMMAND mavoli-asset-packer --source ${source} --blob ${blob} --function ${ARG_FUNCTION}
            --cache ${generated_dir}/${ARG_FUNCTION}.cache ${ARG_ROOTS}
    DEPENDS mavoli-asset-packer ${listing_file} ${inputs}
    COMMENT "Packing ${ARG_FUNCTION} from ${ARG_ROOTS}"
    VERBATIM)
  # The source pulls the blob in with .incbin, which the compiler's dependency scan does not see.
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS ${blob})

  add_library(${target} STATIC ${source} ${ARG_EXTRA_SOURCES})
  target_link_libraries(${target} PUBLIC mavoli_asset_format)
endfunction()

if(NOT EXISTS "${MAVOLI_CLIENT_BUILD_DIR}/index.html")
  message(FATAL_ERROR
    "The interface build is missing: ${MAVOLI_CLIENT_BUILD_DIR}/index.html does not exist.\n"
    "The host embeds it, so build the interface first:\n"
    "  npm --prefix client ci && npm --prefix client run build\n"
    "then configure again (or point -DMAVOLI_CLIENT_BUILD_DIR=... at an existing build).")
endif()
if(NOT IS_DIRECTORY "${MAVOLI_ASSETS_DIR}")
  message(FATAL_ERROR "MAVOLI_ASSETS_DIR (${MAVOLI_ASSETS_DIR}) is not a folder.")
endif()

mavoli_add_asset_table(mavoli_embedded_assets
  FUNCTION embedded_table
  ROOTS ${MAVOLI_CLIENT_BUILD_DIR} ${MAVOLI_ASSETS_DIR}
  EXTRA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/src/page/asset_table.cpp)
target_include_directories(mavoli_embedded_assets PUBLIC ${CMAKE_CURRENT_LIST_DIR}/src/page)
target_link_libraries(mavoli_embedded_assets PRIVATE PkgConfig::MAVOLI_BROTLIDEC)

set(MAVOLI_ASSET_FIXTURE_DIR ${CMAKE_CURRENT_LIST_DIR}/tests/fixtures/assets)
mavoli_add_asset_table(mavoli_test_assets FUNCTION fixture_table ROOTS ${MAVOLI_ASSET_FIXTURE_DIR})
target_compile_definitions(mavoli_test_assets INTERFACE MAVOLI_ASSET_FIXTURE_DIR="${MAVOLI_ASSET_FIXTURE_DIR}")

set(MAVOLI_ASSET_TEST_LIBS mavoli_test_assets mavoli_embedded_assets)
