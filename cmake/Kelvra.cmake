# Helpers that keep every area's CMakeLists to a few lines.

# kelvra_add_library(<target> [DEPS <libs...>] [SOURCES <extra...>])
# Builds a static library from every .cpp/.h in the calling folder (not its subfolders).
# The repository root is the include root: #include "Library/core/FilePath.h".
function(kelvra_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/*.qrc")
  add_library(${target} STATIC ${sources} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
  kelvra_use_pch(${target})
endfunction()

# kelvra_add_word_tables(<target>)
# Compiles the calling area's word tables, Localization/<raw language>.lproj/<area>.json, into
# the target's resources at ":/Localization/<raw language>.lproj/", where KelvraBundleWords
# finds every area's tables. Name each file after the area so two areas never share a path.
function(kelvra_add_word_tables target)
  file(GLOB_RECURSE tables CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
    "${CMAKE_CURRENT_SOURCE_DIR}/Localization/*.lproj/*.json")
  if(tables)
    qt_add_resources(${target} "${target}_word_tables" PREFIX "/" FILES ${tables})
  endif()
endfunction()

# Precompiles the common Qt, QCoro and JSON headers for a target (compile time on CI).
function(kelvra_use_pch target)
  if(KELVRA_PCH)
    target_precompile_headers(${target} PRIVATE "${PROJECT_SOURCE_DIR}/cmake/kelvra_pch.h")
  endif()
endfunction()

# kelvra_add_test(<target> [LIBS <libs...>] [SOURCES <files...>] [TIMEOUT <s>] [SERIAL])
# A GoogleTest executable from every .cpp in the calling folder; each test case runs in
# its own process (so each gets its own temporary KELVRA_HOME) with the offscreen platform.
function(kelvra_add_test target)
  cmake_parse_arguments(ARG "SERIAL" "TIMEOUT" "LIBS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # A helper that other areas' tests share comes from its library (compiled once).
  get_property(helpers GLOBAL PROPERTY KELVRA_TEST_HELPERS)
  foreach(helper IN LISTS helpers)
    string(REPLACE "|" ";" pair "${helper}")
    list(GET pair 0 helper_source)
    list(GET pair 1 helper_library)
    if(helper_source IN_LIST ARG_SOURCES)
      list(REMOVE_ITEM ARG_SOURCES "${helper_source}")
      list(APPEND ARG_LIBS ${helper_library})
    endif()
  endforeach()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE kelvra_test_support ${ARG_LIBS})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
  kelvra_use_pch(${target})
  # One variable only: gtest_discover_tests splits a list value. The test main sets the
  # offscreen platform itself.
  set(props ENVIRONMENT "KELVRA_TEST_OUTPUT=${PROJECT_BINARY_DIR}/test-output" TIMEOUT ${ARG_TIMEOUT})
  if(ARG_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# kelvra_serve_scanner_module(<target>)
# Links a program that loads the scanner module (ApplicationLibrary/qrscanner/plugin) so that
# it takes in and exports what the module uses of it; the module is built with it. A program
# that is a shared module exports only that and its "kelvra…" C entry points.
function(kelvra_serve_scanner_module target)
  get_target_property(options_file kelvra_scanner_exports KELVRA_LINK_OPTIONS_FILE)
  add_dependencies(${target} kelvra_scanner_exports kelvra_qr_scanner_module)
  target_link_options(${target} PRIVATE "@${options_file}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${options_file}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "MODULE_LIBRARY" OR type STREQUAL "SHARED_LIBRARY")
    get_target_property(version_script kelvra_scanner_exports KELVRA_VERSION_SCRIPT)
    target_link_options(${target} PRIVATE "-Wl,--version-script=${version_script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${version_script}")
  endif()
endfunction()
