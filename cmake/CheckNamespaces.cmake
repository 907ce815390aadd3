# cmake -DSOURCE_DIR=repo -P CheckNamespaces.cmake
#
# One namespace rule: what a platform facility shares between its files lives
# in `ylem_FACILITY`, what a tool's core shares under the program's name
# (hyphens as underscores); everything else is file-local in an anonymous
# namespace or a y_-prefixed function. Tests, fuzz targets and benchmarks are
# left to themselves.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ProjectSources.cmake)
ylem_project_sources(sources ${SOURCE_DIR})
set(failures "")
foreach(source ${sources})
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
  if(shown MATCHES "_(test|fuzz|bench)\\.cc$" OR NOT shown MATCHES "^(platform|yio|yobject|ylem)/")
    continue()
  endif()
  if(shown MATCHES "^platform/")
    set(allowed "^ylem_[a-z]+$")
  elseif(shown MATCHES "^(yio|yobject|ylem)/([^/]+)/")
    string(REPLACE "-" "_" program "${CMAKE_MATCH_2}")
    set(allowed "^${program}$")
  else()
    continue()
  endif()
  file(STRINGS ${source} lines REGEX "^[ \t]*namespace[ \t]+[A-Za-z_][A-Za-z0-9_:]*[ \t]*{")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*namespace[ \t]+([A-Za-z0-9_:]+).*" "\\1" name "${line}")
    if(NOT name MATCHES "${allowed}")
      string(APPEND failures "${shown}: namespace ${name} (allowed: ${allowed})\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message("namespaces follow the rule")
