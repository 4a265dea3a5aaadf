# Warnings are errors on our own targets only; third-party headers come in as
# system includes through their imported targets.
function(zenvara_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# zenvara_add_test(NAME SOURCES... [LIBS libs...])
# One GoogleTest executable per module; every test case is registered with CTest.
function(zenvara_add_test name)
  if(NOT ORBELIN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zenvara_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORBELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORBELIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
