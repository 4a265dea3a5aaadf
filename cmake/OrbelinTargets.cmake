# Warnings are errors on our own targets only; third-party headers come in as
# system includes through their imported targets.
function(zenvara_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# zenvara_add_test(NAME SOURCES... [LIBS libs...])
# One GoogleTest executable per module; every test case is registered with CTest.
# Test executables see the shared test support (testing/); product targets never do.
function(zenvara_add_test name)
  if(NOT ORBELIN_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  zenvara_warnings(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} zenvara_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ORBELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ORBELIN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# zenvara_core_module(NAME [LIBS libs...])
# Adds every .cpp of the calling folder to zenvara_core, except *_test.cpp,
# which make up the module's test executable zenvara_core_NAME_tests.
function(zenvara_core_module name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(sources)
    target_sources(zenvara_core PRIVATE ${sources})
  endif()
  if(tests)
    zenvara_add_test(zenvara_core_${name}_tests SOURCES ${tests} LIBS zenvara_core ${ARG_LIBS})
  endif()
endfunction()
