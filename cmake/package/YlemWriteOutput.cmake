# Runs one tool that writes to standard output and puts what it wrote into a
# file, failing the build step when the tool fails; build steps cannot
# redirect output portably themselves.
#   cmake -DOUTPUT=file "-DCOMMAND=tool;arg;..." -P YlemWriteOutput.cmake
execute_process(COMMAND ${COMMAND} OUTPUT_FILE "${OUTPUT}.tmp" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  list(GET COMMAND 0 program)
  message(FATAL_ERROR "${program} failed (${status}) writing ${OUTPUT}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
