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

# zenvara_add_test(NAME SOURCES... [LIBS libs...] [LABELS labels...])
# One GoogleTest executable per module; every test case is registered with CTest.
# A label names a suite that runs again under a sanitizer ("concurrent" under
# ThreadSanitizer and AddressSanitizer, "parser" under AddressSanitizer): each
# labelled test carries it for `ctest -L`, and the target zenvara_LABEL_suites
# builds every executable that has it. Test executables see the shared test
# support (testing/); product targets never do.
function(zenvara_add_test name)
  if(NOT ORBELIN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zenvara_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zenvara_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORBELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORBELIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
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
