# cmake -DNM=nm -DPROGRAM=tool -P CheckNoPlatformCopy.cmake
#
# Fails when the program defines platform functions itself: a program that
# loads modules must use the shared libraries' one copy, as its modules do.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/PublicFunctions.cmake)
ylem_nm(text ${NM} --defined-only --demangle ${PROGRAM})
string(REGEX MATCHALL "[TtWw] y_[A-Za-z0-9_]*" own "${text}")
if(own)
  list(TRANSFORM own REPLACE "^[TtWw] " "")
  list(REMOVE_DUPLICATES own)
  list(LENGTH own n)
  list(SUBLIST own 0 5 some)
  list(JOIN some ", " some)
  message(FATAL_ERROR "${PROGRAM} has its own copy of ${n} platform functions, e.g. ${some}")
endif()
