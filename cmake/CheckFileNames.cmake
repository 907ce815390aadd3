# cmake -DSOURCE_DIR=repo -P CheckFileNames.cmake
#
# One naming rule for every C and C++ source: lower-case words joined by
# hyphens (`settings-schema.cc`), with `_test`, `_fuzz` or `_bench` last for
# a test, a fuzz target or a benchmark (`settings-schema_test.cc`), and
# headers that only their facility includes ending in `-private.h`. Generated
# sources kept as expected output (tests/ylem-genmarshal/golden) are left out.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ProjectSources.cmake)
ylem_project_sources(sources ${SOURCE_DIR})
set(failures "")
foreach(source ${sources})
  get_filename_component(name ${source} NAME)
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
  if(NOT name MATCHES "^[a-z0-9]+(-[a-z0-9]+)*(_test|_fuzz|_bench)?\\.(c|cc|h)$")
    string(APPEND failures "${shown}: not lower-case words joined by hyphens\n")
  elseif(name MATCHES "-(internal|priv)\\.h$")
    string(APPEND failures "${shown}: a private header ends in -private.h\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH sources count)
message("${count} sources follow the naming rule")
