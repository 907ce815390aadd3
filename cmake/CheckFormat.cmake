# Fails when a C or C++ source of the project is not laid out as .clang-format
# says. Input: CLANG_FORMAT (the program), SOURCE_DIR. Generated sources kept
# byte for byte as expected output (tests/ylem-genmarshal/golden) are left out.
if(NOT CLANG_FORMAT)
  message("clang-format not found: skipped")
  return()
endif()
# Other major versions lay some constructs out differently.
execute_process(COMMAND ${CLANG_FORMAT} --version OUTPUT_VARIABLE version)
if(NOT version MATCHES "version 14\\.")
  message("clang-format is not version 14 (${version}): skipped")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/ProjectSources.cmake)
ylem_project_sources(sources ${SOURCE_DIR})
list(LENGTH sources count)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources}
                RESULT_VARIABLE status ERROR_VARIABLE report)
if(NOT status EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: [^\n]*" lines "${report}")
  list(LENGTH lines problems)
  list(SUBLIST lines 0 20 shown)
  string(REPLACE ";" "\n" shown "${shown}")
  message(FATAL_ERROR "${problems} places differ from .clang-format "
                      "(run scripts/format.sh); the first:\n${shown}")
endif()
message("${count} sources follow .clang-format")
