# Every third-party library comes in as an imported target, through its CMake
# config file where Debian ships one and through pkg-config otherwise.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(EXPAT REQUIRED)
find_package(simdjson REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
# Debian's Asio is header-only and ships neither a pkg-config nor a CMake file.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(orbelin_asio INTERFACE IMPORTED)
target_include_directories(orbelin_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(orbelin_asio INTERFACE ASIO_STANDALONE)
# ThreadSanitizer does not model stand-alone fences, and GCC 12 rejects them
# under -Werror (-Wtsan). Asio's fenced blocks only wrap handler upcalls whose
# hand-over between threads already goes through the scheduler's mutex, which
# TSan does see; dropping them leaves its analysis unchanged. Upstream: asio
# issue #1193.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
  target_compile_definitions(orbelin_asio INTERFACE ASIO_DISABLE_FENCED_BLOCK)
endif()

if(ORBELIN_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ORBELIN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
if(ORBELIN_BUILD_APP)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
  pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
  pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
  pkg_check_modules(XLIB REQUIRED IMPORTED_TARGET x11)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
endif()
