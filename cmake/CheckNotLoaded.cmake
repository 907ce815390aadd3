# cmake -DLIBRARY=libsystemd.so -DPROGRAM=tool -DARGS="a|b" -P CheckNotLoaded.cmake
#
# Runs the program with the dynamic loader reporting each file it opens and
# fails when LIBRARY is among them.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" args "${ARGS}")
set(ENV{LD_DEBUG} files)
execute_process(COMMAND ${PROGRAM} ${args} OUTPUT_QUIET ERROR_VARIABLE report RESULT_VARIABLE status)
if(NOT report MATCHES "file=")
  message(FATAL_ERROR "the loader reported no file; cannot tell what ${PROGRAM} loads")
endif()
if(report MATCHES "file=[^ \n]*${LIBRARY}")
  message(FATAL_ERROR "${PROGRAM} ${args} loads ${LIBRARY}")
endif()
