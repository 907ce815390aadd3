# cmake -DINCLUDE_DIR=dir -P CheckDocComments.cmake
#
# Every function that a public header under INCLUDE_DIR declares has a doc
# comment, /** ... */, directly before its declaration (nothing but white
# space between them), and one that returns a pointer has exactly one of the
# ownership phrases "(transfer full)", "(transfer none)" and "(transfer
# container)" in it. Declarations are found as the export rule finds them
# (PublicFunctions.cmake).
cmake_minimum_required(VERSION 3.25)

set(phrases "(transfer full)" "(transfer none)" "(transfer container)")

# OUT: how many times the ownership phrases occur in text.
function(count_phrases out text)
  set(n 0)
  foreach(phrase ${phrases})
    string(REPLACE "${phrase}" "" rest "${text}")
    string(LENGTH "${text}" a)
    string(LENGTH "${rest}" b)
    string(LENGTH "${phrase}" p)
    math(EXPR n "${n} + (${a} - ${b}) / ${p}")
  endforeach()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE headers RELATIVE ${INCLUDE_DIR} ${INCLUDE_DIR}/*.h)
list(SORT headers)
set(failures)
set(checked 0)
foreach(header ${headers})
  file(READ ${INCLUDE_DIR}/${header} text)
  # Brackets would split the lists below.
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  # Each comment becomes a placeholder @Cn@; comment_n keeps its text.
  set(code "")
  set(n 0)
  while(TRUE)
    string(FIND "${text}" "/*" start)
    if(start EQUAL -1)
      string(APPEND code "${text}")
      break()
    endif()
    string(SUBSTRING "${text}" 0 ${start} before)
    string(SUBSTRING "${text}" ${start} -1 text)
    string(FIND "${text}" "*/" end)
    math(EXPR end "${end} + 2")
    string(SUBSTRING "${text}" 0 ${end} comment_${n})
    string(SUBSTRING "${text}" ${end} -1 text)
    string(APPEND code "${before}@C${n}@")
    math(EXPR n "${n} + 1")
  endwhile()
  # Preprocessor lines with their continuations, and the C++ linkage macros.
  string(REGEX REPLACE "\\\\\n" " " code "${code}")
  string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\n" code "${code}")
  string(REGEX REPLACE "Y_(BEGIN|END)_DECLS" "" code "${code}")
  string(REGEX REPLACE "[{}]" ";" statements "${code}")
  foreach(statement ${statements})
    if(statement MATCHES "(^|[^A-Za-z0-9_])(typedef|static)[^A-Za-z0-9_]" OR
       NOT statement MATCHES "^[^()]*[^A-Za-z0-9_](y_[A-Za-z0-9_]*)[ \t\n]*\\(")
      continue()
    endif()
    set(fn ${CMAKE_MATCH_1})
    math(EXPR checked "${checked} + 1")
    # White space and comments, the last of them right before the code.
    if(NOT statement MATCHES "^([ \t\n]|@C[0-9]+@)*@C([0-9]+)@[ \t\n]*([^@ \t\n].*)$")
      list(APPEND failures "${header}: ${fn} has no comment directly before it")
      continue()
    endif()
    set(comment "${comment_${CMAKE_MATCH_2}}")
    set(declaration "${CMAKE_MATCH_3}")
    if(NOT comment MATCHES "^/\\*\\*[^/]")
      list(APPEND failures "${header}: ${fn}'s comment is no /** */ doc comment")
      continue()
    endif()
    string(REGEX MATCH "^[^(]*[^A-Za-z0-9_]${fn}" return_part "${declaration}")
    if(return_part MATCHES "\\*")
      count_phrases(found "${comment}")
      if(NOT found EQUAL 1)
        set(text "${header}: ${fn} returns a pointer and its comment has ${found} ownership")
        list(APPEND failures "${text} phrases, not one")
      endif()
    endif()
  endforeach()
endforeach()
# One line each, unwrapped, so that a person and a test can read them.
foreach(failure IN LISTS failures)
  message(STATUS "${failure}")
endforeach()
message(STATUS "${checked} public functions checked")
if(failures)
  message(FATAL_ERROR "Public functions without the doc comment they need (above)")
endif()
