# Fails when the messages of the committed template differ from those the
# build extracted. Source references ("#:" lines) are left out of the
# comparison: a message that is also used in another file is no new work
# for translators.
foreach(which COMMITTED EXTRACTED)
  file(STRINGS ${${which}} lines ENCODING UTF-8)
  list(FILTER lines EXCLUDE REGEX "^#:")
  set(${which}_messages "${lines}")
endforeach()
if(NOT COMMITTED_messages STREQUAL EXTRACTED_messages)
  message(FATAL_ERROR "po/ylem20.pot is out of date with the sources; refresh it with\n"
    "  cmake --build build --target ylem20-pot-update\n"
    "then translate the new messages in po/*.po and commit them")
endif()
