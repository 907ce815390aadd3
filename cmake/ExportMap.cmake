# cmake -DOUTPUT=lib.map -DNM=nm -DHEADERS="a.h|b.h" -DLOWER_HEADERS="c.h"
#       -DOBJECTS="x.o|y.o" -DCALLER_OBJECTS="z.o" -P ExportMap.cmake
#
# Writes the linker version script of one shared library: global are the
# functions its public headers declare (less those that the headers of a
# library below declare) and the library's functions that the objects of the
# platform's libraries above it call; everything else is local.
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
if(CALLER_OBJECTS)
  ylem_object_symbols(defined "${NM}" --defined-only ${OBJECTS})
  ylem_object_symbols(called "${NM}" --undefined-only ${CALLER_OBJECTS})
  foreach(symbol ${called})
    if(symbol IN_LIST defined)
      list(APPEND exported ${symbol})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES exported)
  list(SORT exported)
endif()

set(text "{\n")
if(exported)
  string(APPEND text "  global:\n")
endif()
foreach(fn ${exported})
  string(APPEND text "    ${fn};\n")
endforeach()
string(APPEND text "  local:\n    *;\n};\n")
# Rewriting an unchanged script would relink the library for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
