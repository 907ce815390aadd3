# Fails when a C or C++ source of the project does not open with a comment
# saying what it holds and why. Input: SOURCE_DIR. Generated sources kept
# byte for byte as expected output (tests/ylem-genmarshal/golden) are left out.
include(${CMAKE_CURRENT_LIST_DIR}/ProjectSources.cmake)
ylem_project_sources(sources ${SOURCE_DIR})
set(failures "")
foreach(source ${sources})
  file(READ ${source} head LIMIT 2)
  if(NOT head MATCHES "^(//|/\\*)")
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
    string(APPEND failures "${shown}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "these sources do not open with a comment:\n${failures}")
endif()
list(LENGTH sources count)
message("${count} sources open with a comment")
