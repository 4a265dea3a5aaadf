# The origin (scheme and host) of the remote catalogue endpoint, a build-time
# setting. Empty by default: a default build uses the built-in catalogue and
# asks no catalogue service, unless MISSIONS_CONFIG_PATH or MISSIONS_CONFIG_URL
# say otherwise at run time. A packager who runs a catalogue service names it
# here, over https.
set(ORBELIN_MISSIONS_ORIGIN "" CACHE STRING
    "Scheme and host of a catalogue service of the packager's own (https); empty: the built-in catalogue only")
# Build folders made before the default was emptied still hold the old
# placeholder, a host nobody here runs: drop it rather than keep polling it.
if(ORBELIN_MISSIONS_ORIGIN STREQUAL "https://orbelin.app")
  set_property(CACHE ORBELIN_MISSIONS_ORIGIN PROPERTY VALUE "")
endif()
# A remote catalogue replaces the mission texts, the links and the ids sent to
# Horizons: only a service reached over https may do that by default.
if(NOT ORBELIN_MISSIONS_ORIGIN STREQUAL "" AND NOT ORBELIN_MISSIONS_ORIGIN MATCHES "^https://[^/?#@ ]+$")
  message(FATAL_ERROR "ORBELIN_MISSIONS_ORIGIN must be empty (the built-in catalogue only) or an https "
                      "origin without a path, such as https://catalogue.example.org; it is \"${ORBELIN_MISSIONS_ORIGIN}\"")
endif()
if(ORBELIN_MISSIONS_ORIGIN STREQUAL "")
  message(STATUS "Missions catalogue: built-in only, unless MISSIONS_CONFIG_PATH or MISSIONS_CONFIG_URL name another")
else()
  message(STATUS "Missions catalogue: built-in, replaced from ${ORBELIN_MISSIONS_ORIGIN}/api/missions-config")
endif()
