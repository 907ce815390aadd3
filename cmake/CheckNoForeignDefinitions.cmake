# cmake -DNM=nm -DARCHIVE=libylem.a -P CheckNoForeignDefinitions.cmake
#
# A static library of the platform defines no function under another
# library's name (sd_*): a program that links it and libsystemd must get
# libsystemd's own functions, not the platform's forwarders.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PublicFunctions.cmake)

ylem_object_symbols(defined "${NM}" --defined-only ${ARCHIVE})
set(foreign "")
foreach(symbol ${defined})
  if(symbol MATCHES "^sd_")
    string(APPEND foreign "  ${symbol}\n")
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${ARCHIVE} defines functions of libsystemd:\n${foreign}")
endif()
