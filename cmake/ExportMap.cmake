# cmake -DOUTPUT=lib.map -DNM=nm -DLIBRARY=ylem -DAPI_VERSION=2.0
#       -DHEADERS="a.h|b.h" -DLOWER_HEADERS="c.h"
#       -DOBJECTS="x.o|y.o" -DCALLER_OBJECTS="z.o" -P ExportMap.cmake
#
# Writes the linker version script of one shared library. Its public version
# node holds the functions its public headers declare (less those that the
# headers of a library below declare); its private node the y__* functions
# that the platform's libraries above it (and the programs that link the
# shared libraries) call. Everything else is local. A call from above to
# anything else of the library stops the build here, naming it.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PublicFunctions.cmake)

foreach(var HEADERS LOWER_HEADERS OBJECTS CALLER_OBJECTS)
  string(REPLACE "|" ";" ${var} "${${var}}")
endforeach()

ylem_public_functions(exported "${HEADERS}")
ylem_public_functions(lower "${LOWER_HEADERS}")
if(lower AND exported)
  list(REMOVE_ITEM exported ${lower})
endif()
set(private)
set(strays "")
if(CALLER_OBJECTS)
  ylem_object_symbols(defined "${NM}" --defined-only ${OBJECTS})
  ylem_object_symbols(called "${NM}" --undefined-only ${CALLER_OBJECTS})
  foreach(symbol ${called})
    if(NOT symbol IN_LIST defined OR symbol IN_LIST exported)
      continue()
    endif()
    ylem_private_export_kind(kind "${symbol}")
    if(kind STREQUAL "private")
      list(APPEND private ${symbol})
    else()
      string(APPEND strays "  ${symbol}\n")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES private)
  list(SORT private)
endif()
if(strays)
  message(FATAL_ERROR "The libraries above lib${LIBRARY} call functions of it that are neither "
                      "in its public headers nor y__* C functions (see ylem/private-abi.h):\n"
                      "${strays}")
endif()

ylem_version_nodes(public_node private_node ${LIBRARY} ${API_VERSION})
set(text "${public_node} {\n")
if(exported)
  string(APPEND text "  global:\n")
endif()
foreach(fn ${exported})
  string(APPEND text "    ${fn};\n")
endforeach()
string(APPEND text "  local:\n    *;\n};\n")
if(private)
  string(APPEND text "${private_node} {\n  global:\n")
  foreach(fn ${private})
    string(APPEND text "    ${fn};\n")
  endforeach()
  string(APPEND text "} ${public_node};\n")
endif()
# Rewriting an unchanged script would relink the library for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
