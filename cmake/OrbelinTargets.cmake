# Build time. The heavy third-party headers (Asio, fmt, GoogleTest, GTK and
# WebKitGTK) are precompiled once per kind of target and tree, and the
# libraries and test executables are compiled as a few unity files each.
# Both change only how the same sources are compiled; ccache still hits with
# the sloppiness set in the top-level CMakeLists.txt.
option(ORBELIN_PRECOMPILED_HEADERS "Precompile the heavy third-party headers" ON)
option(ORBELIN_UNITY_BUILD "Compile libraries and test executables as unity files" ON)
set(ORBELIN_UNITY_BATCH_SIZE 8 CACHE STRING "Source files per unity file")

# What nearly every file of ours includes: the standard library's common
# headers, fmt, and the parts of Asio the runtime and the HTTP layer use.
set(zenvara_pch_core
  <algorithm> <array> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <expected> <functional> <future>
  <limits> <memory> <mutex> <optional> <span> <string> <string_view> <thread> <utility> <vector>
  <fmt/format.h>
  <asio/any_io_executor.hpp> <asio/awaitable.hpp> <asio/co_spawn.hpp> <asio/io_context.hpp> <asio/post.hpp>
  <asio/steady_timer.hpp> <asio/thread_pool.hpp> <asio/use_awaitable.hpp> <asio/use_future.hpp>)
set(zenvara_pch_test <gtest/gtest.h> <gmock/gmock.h>)
set(zenvara_pch_app <glib.h> <gio/gio.h> <gtk/gtk.h> <webkit2/webkit2.h>)

# zenvara_speed_up(TARGET [PCH headers...] | [REUSE_FROM other])
# Unity build for TARGET, and its own precompiled header of the given headers
# or the one of another target whose compile flags are the same.
function(zenvara_speed_up target)
  cmake_parse_arguments(ARG "" "REUSE_FROM" "PCH" ${ARGN})
  if(ORBELIN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORBELIN_UNITY_BATCH_SIZE})
    # GCC takes every file a unity file includes for a header, and a type of
    # a .cpp's anonymous namespace inside a coroutine frame there for one a
    # header would give every includer: not so for a .cpp.
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
  endif()
  if(NOT ORBELIN_PRECOMPILED_HEADERS)
    return()
  endif()
  # Clang stamps a precompiled header with its time, which ccache cannot
  # restore: without the stamp a header from the cache is as good as a new one.
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANG_AND_ID:CXX,Clang>:SHELL:-Xclang -fno-pch-timestamp>")
  if(ARG_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
  elseif(ARG_PCH)
    # C++ headers only: some targets hold C files (embedded resources).
    list(TRANSFORM ARG_PCH REPLACE "^<(.+)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  endif()
endfunction()

# Warnings on our own targets only; third-party headers come in as system
# includes through their imported targets. They are errors where we choose the
# compiler (the presets, CI); a packager's newer compiler may warn about things
# ours does not, and that should not stop their build.
function(zenvara_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ORBELIN_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# zenvara_pch_owner(NAME PCH headers... LIBS libs... [DEFINITIONS defs...])
# A target that only builds a precompiled header for the targets compiled with
# the same flags (the same libraries), which take it with REUSE_FROM. GCC
# refuses a header built with a macro its user lacks, so the owner defines
# only what every user defines; a user may define more.
function(zenvara_pch_owner name)
  cmake_parse_arguments(ARG "" "" "PCH;LIBS;DEFINITIONS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Only here to carry the precompiled header of ${name}.\n")
  add_library(${name} OBJECT ${source})
  zenvara_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  if(ORBELIN_PRECOMPILED_HEADERS)
    target_compile_options(${name} PRIVATE "$<$<COMPILE_LANG_AND_ID:CXX,Clang>:SHELL:-Xclang -fno-pch-timestamp>")
    list(TRANSFORM ARG_PCH REPLACE "^<(.+)>$" "$<$<COMPILE_LANGUAGE:CXX>:<\\1$<ANGLE-R>>")
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  endif()
endfunction()

# zenvara_add_test(NAME SOURCES... [LIBS libs...] [LABELS labels...] [PCH_FROM target])
# One GoogleTest executable per module; every test case is registered with CTest.
# Tests without a display need no label; those under Xvfb carry "display"
# and the package test "package" (app/, cmake/OrbelinPackage.cmake), so the
# inner loop can leave them out. A label names a suite that runs again under a sanitizer ("concurrent" under
# ThreadSanitizer and AddressSanitizer, "parser" under AddressSanitizer): each
# labelled test carries it for `ctest -L`, and the target zenvara_LABEL_suites
# builds every executable that has it. Test executables see the shared test
# support (testing/); product targets never do.
function(zenvara_add_test name)
  if(NOT ORBELIN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PCH_FROM" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zenvara_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zenvara_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORBELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORBELIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # The tests of the core and of the test support share one precompiled
  # header; those of the app, compiled with GTK's flags, another.
  if(ARG_PCH_FROM)
    zenvara_speed_up(${name} REUSE_FROM ${ARG_PCH_FROM})
  else()
    zenvara_speed_up(${name} REUSE_FROM zenvara_test_pch_core)
  endif()
  set(properties TIMEOUT 120)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  foreach(label IN LISTS ARG_LABELS)
    if(NOT TARGET zenvara_${label}_suites)
      add_custom_target(zenvara_${label}_suites)
    endif()
    add_dependencies(zenvara_${label}_suites ${name})
  endforeach()
endfunction()

# zenvara_sources(DIR SOURCES_VAR TESTS_VAR)
# The .cpp files of a folder, split into code and tests (*_test.cpp).
function(zenvara_sources dir sources_var tests_var)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  set(${sources_var} ${sources} PARENT_SCOPE)
  set(${tests_var} ${tests} PARENT_SCOPE)
endfunction()

# zenvara_core_module(NAME [LIBS libs...] [LABELS labels...])
# Adds every .cpp of the calling folder to zenvara_core, except *_test.cpp,
# which make up the module's test executable zenvara_core_NAME_tests.
function(zenvara_core_module name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  zenvara_sources(${CMAKE_CURRENT_SOURCE_DIR} sources tests)
  if(sources)
    target_sources(zenvara_core PRIVATE ${sources})
  endif()
  if(tests)
    zenvara_add_test(zenvara_core_${name}_tests SOURCES ${tests} LIBS zenvara_core ${ARG_LIBS} LABELS ${ARG_LABELS})
  endif()
endfunction()
