# zenvara_embed_resources(TARGET target NAME c_name DIR folder PREFIX /path [FILES files...])
#
# Compiles files of FOLDER (FILES, relative to it, or else every file under it)
# into a GResource bundle inside TARGET, under PREFIX. The bundle is reached
# through `GResource* <c_name>_get_resource(void)`; a constructor sets it up
# (and registers it under PREFIX) at program start. The code that calls
# <c_name>_get_resource is what pulls the bundle out of a static library.
#
# The bundle's description is written at configure time from the folder's
# files; the glob is checked again at every build, so a page rebuilt with new
# file names reconfigures by itself.
function(zenvara_embed_resources)
  cmake_parse_arguments(ARG "" "TARGET;NAME;DIR;PREFIX" "FILES" ${ARGN})
  if(ARG_FILES)
    set(files ${ARG_FILES})
  else()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${ARG_DIR} ${ARG_DIR}/*)
  endif()
  list(SORT files)
  set(entries "")
  set(dependencies "")
  foreach(file IN LISTS files)
    set(escaped "${file}")
    string(REPLACE "&" "&amp;" escaped "${escaped}")
    string(REPLACE "<" "&lt;" escaped "${escaped}")
    string(REPLACE ">" "&gt;" escaped "${escaped}")
    string(APPEND entries "    <file>${escaped}</file>\n")
    list(APPEND dependencies ${ARG_DIR}/${file})
  endforeach()
  set(xml ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.gresource.xml)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.c)
  # CONFIGURE rewrites the file only when its text changes: no needless rebuilds.
  file(CONFIGURE OUTPUT ${xml} CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<gresources>
  <gresource prefix=\"${ARG_PREFIX}\">
${entries}  </gresource>
</gresources>
")
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${GLIB_COMPILE_RESOURCES} --target=${source} --sourcedir=${ARG_DIR}
            --generate-source --c-name=${ARG_NAME} ${xml}
    DEPENDS ${xml} ${dependencies}
    COMMENT "Embedding ${ARG_DIR} as ${ARG_NAME}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${source})
  # Generated C: the target's precompiled headers are C++ and not for it, and
  # each such file defines the same macros, so it is compiled on its own.
  set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
