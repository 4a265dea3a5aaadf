# Manual pages and the Debian package. `./dev package` builds the package
# from a release tree; the files it holds are installed by `cmake --install`
# as well.
include(GNUInstallDirs)

# orbelin(1) and orbelin-tool(1), generated from the programs' own --help and
# --version, with the sections --help has no place for from app/man/*.h2m.
find_program(HELP2MAN help2man)
if(NOT TARGET orbelin OR NOT TARGET orbelin-tool)
  return()
endif()
if(HELP2MAN)
  set(man_dir ${PROJECT_BINARY_DIR}/man)
  set(orbelin_man_name "track deep-space missions live")
  set(orbelin-tool_man_name "read catalogues, Horizons answers and DSN feed documents as Orbelin does")
  set(man_pages)
  foreach(program orbelin orbelin-tool)
    set(page ${man_dir}/${program}.1)
    set(include ${PROJECT_SOURCE_DIR}/app/man/${program}.h2m)
    add_custom_command(
      OUTPUT ${page} ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
      COMMAND ${CMAKE_COMMAND} -E env NO_COLOR=1
              ${HELP2MAN} --no-info --section=1 --name=${${program}_man_name} --include=${include}
              --output=${page} $<TARGET_FILE:${program}>
      # -n: no time stamp in the archive, so equal pages give equal files.
      COMMAND gzip -9 -n -f -k ${page}
      DEPENDS ${program} ${include}
      COMMENT "Generating the manual page ${program}(1)"
      VERBATIM)
    list(APPEND man_pages ${page}.gz)
  endforeach()
  add_custom_target(orbelin_man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man not found: no manual pages (scripts/install-deps installs it)")
endif()

# Debian wants both, compressed, under the package's documentation folder.
set(changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog
  COMMAND gzip -9 -n -f ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(orbelin_package_docs ALL DEPENDS ${changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The licences of the npm packages bundled in the page, written by the page
# build next to it (frontend/tools/third_party_licences.ts); the copyright
# file points there.
install(FILES ${ORBELIN_PAGE_DIR}/third-party-licences.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbelin)
set(CPACK_PACKAGE_VENDOR "The Orbelin developers")
set(CPACK_PACKAGE_CONTACT "Orbelin maintainers <maintainers@orbelin.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "deep-space mission tracker")
set(CPACK_PACKAGE_DESCRIPTION
    "Orbelin follows deep-space missions live: trajectories from the JPL Horizons
service, closest approaches of the milestones that name one, and the Deep
Space Network dishes talking to each spacecraft right now, in one window with
a trajectory plot, a mission list, countdowns and crews. Milestones marked
in the catalogue are announced by desktop notifications.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orbelin.app")
# The libraries come from what the programs are linked with; the certificates
# are what every HTTPS request is checked against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

if(ORBELIN_BUILD_TESTS AND HELP2MAN)
  # Built from this tree into a temporary folder and never installed here.
  add_test(NAME orbelin_debian_package COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/packaging/package_test.py
                                               ${PROJECT_BINARY_DIR})
  # "package": cpack and lintian take a while; ./dev check leaves it out.
  set_tests_properties(orbelin_debian_package PROPERTIES TIMEOUT 600 LABELS package)
endif()
