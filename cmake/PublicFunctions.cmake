# Helpers of the export rule: the functions that public C headers declare,
# the symbols of built objects and libraries, and the version nodes.

# ylem_private_export_kind(OUT symbol): "private" for a y__* function,
# "mangled" for a C++ name,
# "foreign" for a name outside the y_/y__/Y namespace, else "undeclared".
function(ylem_private_export_kind out symbol)
  if(symbol MATCHES "^y__")
    set(kind private)
  elseif(symbol MATCHES "^_Z")
    set(kind mangled)
  elseif(NOT symbol MATCHES "^(y_|Y)")
    set(kind foreign)
  else()
    set(kind undeclared)
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

# ylem_version_nodes(PUBLIC PRIVATE library api-version): the version nodes
# of a library's public functions and of its y__* functions (YLEM_2.0 and
# YLEM_PRIVATE_2.0 for libylem).
function(ylem_version_nodes public private library api_version)
  string(TOUPPER "${library}" upper)
  set(${public} "${upper}_${api_version}" PARENT_SCOPE)
  set(${private} "${upper}_PRIVATE_${api_version}" PARENT_SCOPE)
endfunction()

# ylem_public_functions(OUT headers): the sorted names of the functions that
# the C headers declare. Public functions all start with "y_"; macros,
# typedefs (function pointer types among them) and static inline helpers
# declare none.
function(ylem_public_functions out headers)
  set(names)
  foreach(header ${headers})
    file(READ "${header}" text)
    # Brackets would split the list that the statements become.
    string(REPLACE "[" "(" text "${text}")
    string(REPLACE "]" ")" text "${text}")
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    # Preprocessor lines, with their continuations.
    string(REGEX REPLACE "\\\\\n" " " text "${text}")
    string(REGEX REPLACE "(^|\n)[ \t]*#[^\n]*" "\n" text "${text}")
    string(REGEX REPLACE "[{};]" ";" statements "${text}")
    foreach(statement ${statements})
      if(statement MATCHES "(^|[^A-Za-z0-9_])(typedef|static)[^A-Za-z0-9_]")
        continue()
      endif()
      if(statement MATCHES "^[^()]*[^A-Za-z0-9_](y_[A-Za-z0-9_]*)[ \t\n]*\\(")
        list(APPEND names "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endforeach()
  if(names)
    list(REMOVE_DUPLICATES names)
    list(SORT names)
  endif()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# ylem_nm(OUT nm options... files...): what nm prints; a failure stops.
function(ylem_nm out nm)
  execute_process(COMMAND ${nm} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${nm} ${ARGN} failed")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# ylem_object_symbols(OUT nm --defined-only|--undefined-only objects...): the
# external symbol names, as the linker sees them (not demangled).
function(ylem_object_symbols out nm which)
  ylem_nm(text ${nm} ${which} --format=posix --no-sort ${ARGN})
  string(REGEX MATCHALL "(^|\n)[^ \n:]+ [A-Za-z]" lines "${text}")
  set(names)
  foreach(line ${lines})
    string(REGEX REPLACE "^\n?([^ ]+) ([A-Za-z])$" "\\1;\\2" parts "${line}")
    list(GET parts 1 kind)
    # Local symbols (lower-case kinds, except weak ones) are not for others.
    if(kind MATCHES "^[A-Z]$" OR kind MATCHES "^[wvVWiu]$")
      list(GET parts 0 symbol)
      list(APPEND names ${symbol})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out} "${names}" PARENT_SCOPE)
endfunction()
