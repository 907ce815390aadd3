# cmake -DNM=nm -DLIBRARIES="name=lib.so=headers=lower headers|..." -DPROGRAMS="a|b"
#       -P CheckExports.cmake
#
# Checks the dynamic symbols of the shared libraries that applications link
# against their public headers: each function a header declares is exported
# by that header's library or one below it, and a library exports nothing
# else except functions that the platform's other libraries, or the tools
# that link them (PROGRAMS), call.
# LIBRARIES holds one record per library, records separated by "|", fields
# by "=", lists within a field by ",".
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PublicFunctions.cmake)

function(dynamic_symbols out which file)
  execute_process(COMMAND ${NM} -D ${which} --format=posix ${file}
    OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${file}")
  endif()
  string(REGEX MATCHALL "(^|\n)[^ \n]+" names "${text}")
  list(TRANSFORM names STRIP)
  set(${out} "${names}" PARENT_SCOPE)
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
  set(file_${name} ${file})
  ylem_public_functions(declared_${name} "${headers}")
  ylem_public_functions(lower_${name} "${lower}")
  if(lower_${name} AND declared_${name})
    list(REMOVE_ITEM declared_${name} ${lower_${name}})
  endif()
  dynamic_symbols(exported_${name} --defined-only ${file})
  dynamic_symbols(imported_${name} --undefined-only ${file})
endforeach()

set(program_calls "")
string(REPLACE "|" ";" programs "${PROGRAMS}")
foreach(program ${programs})
  dynamic_symbols(imports --undefined-only ${program})
  list(APPEND program_calls ${imports})
endforeach()

set(failures "")
foreach(name ${names})
  set(called ${program_calls})
  set(lower_exports "")
  foreach(other ${names})
    if(NOT other STREQUAL name)
      list(APPEND called ${imported_${other}})
      # A header may repeat a function of a layer below (yio.h: y_strfreev).
      foreach(fn ${exported_${other}})
        if(fn IN_LIST lower_${name} OR fn IN_LIST declared_${name})
          list(APPEND lower_exports ${fn})
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(fn ${declared_${name}})
    if(NOT fn IN_LIST exported_${name} AND NOT fn IN_LIST lower_exports)
      string(APPEND failures "lib${name} does not export ${fn}, which its headers declare\n")
    endif()
  endforeach()
  set(internal 0)
  foreach(symbol ${exported_${name}})
    if(symbol IN_LIST declared_${name})
      continue()
    elseif(symbol IN_LIST called)
      math(EXPR internal "${internal} + 1")
    else()
      string(APPEND failures "lib${name} exports ${symbol}, which no public header declares\n")
    endif()
  endforeach()
  list(LENGTH declared_${name} n_declared)
  message(STATUS "lib${name}: ${n_declared} functions of its headers, "
                 "${internal} more that the platform's other libraries or its tools call")
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
