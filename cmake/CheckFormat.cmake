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
set(patterns)
foreach(dir bench examples fuzz include platform tests yio ylem yobject)
  foreach(ext c cc h)
    list(APPEND patterns "${SOURCE_DIR}/${dir}/*.${ext}")
  endforeach()
endforeach()
file(GLOB_RECURSE sources ${patterns})
list(FILTER sources EXCLUDE REGEX "/tests/ylem-genmarshal/golden/")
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
