# cmake -DNM=nm -DAPI_VERSION=2.0 -DLIBRARIES="name=lib.so=headers=lower headers|..."
#       -P CheckExports.cmake
#
# Checks the dynamic symbols of the shared libraries that applications link
# against their public headers: each function a header declares is exported
# by that header's library or one below it, in the library's public version
# node, and a library exports nothing else but y__* C functions in its
# private node (what the platform's libraries above it call). No C++-mangled
# name and no name of another library (sd_*, or anything outside the y_, y__
# and Y namespaces) is exported.
# LIBRARIES holds one record per library, records separated by "|", fields
# by "=", lists within a field by ",".
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PublicFunctions.cmake)

# OUT gets "name=version" for each dynamic symbol (version empty when none).
function(dynamic_symbols out which file)
  ylem_nm(text ${NM} -D ${which} --format=posix ${file})
  string(REGEX MATCHALL "(^|\n)[^ \n]+" names "${text}")
  list(TRANSFORM names STRIP)
  list(TRANSFORM names REPLACE "@@?" "=")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

function(symbol_name out entry)
  string(REGEX REPLACE "=.*" "" name "${entry}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" records "${LIBRARIES}")
set(names)
foreach(record ${records})
  string(REPLACE "=" ";" fields "${record}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 headers)
  list(GET fields 3 lower)
  string(REPLACE "," ";" headers "${headers}")
  string(REPLACE "," ";" lower "${lower}")
  list(APPEND names ${name})
  ylem_public_functions(declared_${name} "${headers}")
  ylem_public_functions(lower_${name} "${lower}")
  if(lower_${name} AND declared_${name})
    list(REMOVE_ITEM declared_${name} ${lower_${name}})
  endif()
  dynamic_symbols(entries_${name} --defined-only ${file})
  set(exported_${name})
  foreach(entry ${entries_${name}})
    symbol_name(symbol "${entry}")
    list(APPEND exported_${name} ${symbol})
  endforeach()
endforeach()

set(failures "")
foreach(name ${names})
  # A header may repeat a function of a layer below (yio.h: y_strfreev).
  set(lower_exports "")
  foreach(other ${names})
    if(NOT other STREQUAL name)
      list(APPEND lower_exports ${exported_${other}})
    endif()
  endforeach()
  foreach(fn ${declared_${name}})
    if(NOT fn IN_LIST exported_${name} AND NOT fn IN_LIST lower_exports)
      string(APPEND failures "lib${name} does not export ${fn}, which its headers declare\n")
    endif()
  endforeach()

  ylem_version_nodes(public_node private_node ${name} ${API_VERSION})
  set(n_private 0)
  foreach(entry ${entries_${name}})
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 symbol)
    set(node "")
    if(entry MATCHES "=")
      list(GET parts 1 node)
    endif()
    if(symbol STREQUAL public_node OR symbol STREQUAL private_node)
      continue()  # the version nodes themselves
    elseif(symbol IN_LIST declared_${name})
      if(NOT node STREQUAL public_node)
        string(APPEND failures "lib${name} exports ${symbol} in \"${node}\", not ${public_node}\n")
      endif()
      continue()
    endif()
    ylem_private_export_kind(kind "${symbol}")
    if(kind STREQUAL "private")
      if(NOT node STREQUAL private_node)
        string(APPEND failures "lib${name} exports ${symbol} in \"${node}\", not ${private_node}\n")
      else()
        math(EXPR n_private "${n_private} + 1")
      endif()
    elseif(kind STREQUAL "mangled")
      string(APPEND failures "lib${name} exports the C++-mangled ${symbol}\n")
    elseif(kind STREQUAL "foreign")
      string(APPEND failures "lib${name} exports ${symbol}, a name outside its own namespace\n")
    else()
      string(APPEND failures
             "lib${name} exports ${symbol}, which no public header declares and is no y__ function\n")
    endif()
  endforeach()
  list(LENGTH declared_${name} n_declared)
  message(STATUS "lib${name}: ${n_declared} functions of its headers, "
                 "${n_private} private y__ functions for the libraries above")
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
