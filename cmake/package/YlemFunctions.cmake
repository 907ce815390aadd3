# Build steps that run the platform's tools in an application's build.
# Included by YlemConfig.cmake, after the imported tool targets exist.

set(_YLEM_FUNCTIONS_DIR "${CMAKE_CURRENT_LIST_DIR}")

# Links TARGET to ITEMS as target_link_libraries(TARGET PUBLIC|INTERFACE ...)
# would, through the properties: a project may call target_link_libraries on
# the target with or without keywords, and CMake refuses a mix of both.
function(_ylem_link target scope)
  if(scope STREQUAL "PUBLIC")
    set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES ${ARGN})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${ARGN})
endfunction()

# ylem_add_resources(TARGET SPEC [SOURCEDIR dir...] [C_NAME name] [MANUAL_REGISTER])
#
# Compiles the resource list SPEC (a .yresource.xml file) into C source (and its header,
# NAME-resources.h in the current binary directory, which is added to
# TARGET's include path; NAME is SPEC's file name without ".yresource.xml")
# and builds it into TARGET. A file the list names rebuilds the bundle when
# it changes; changing the list itself reconfigures.
#
# The generated source registers the bundle from a constructor. A linker
# keeps an object of a static library only when something refers to it, so
# for a static TARGET the source is compiled once, beside it, and its object
# goes into whatever links TARGET: the bundle is registered in the program
# or shared library that ends up holding TARGET. With MANUAL_REGISTER
# nothing registers by itself: the source goes into TARGET and the code calls
# C_NAME_register_resource() (declared in the header), for example from the
# library's own initialisation.
function(ylem_add_resources target spec)
  cmake_parse_arguments(ARG "MANUAL_REGISTER" "C_NAME" "SOURCEDIR" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ylem_add_resources: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(spec "${spec}" ABSOLUTE)
  get_filename_component(name "${spec}" NAME)
  string(REGEX REPLACE "(\\.yresource)?\\.xml$" "" name "${name}")
  if(NOT ARG_SOURCEDIR)
    get_filename_component(spec_dir "${spec}" DIRECTORY)
    set(ARG_SOURCEDIR "${spec_dir}")
  endif()
  set(options)
  foreach(dir ${ARG_SOURCEDIR})
    get_filename_component(dir "${dir}" ABSOLUTE)
    list(APPEND options "--sourcedir=${dir}")
  endforeach()
  if(ARG_C_NAME)
    list(APPEND options "--c-name=${ARG_C_NAME}")
  endif()
  if(ARG_MANUAL_REGISTER)
    list(APPEND options "--manual-register")
  endif()

  # The files the bundle is made of, so that a changed one rebuilds it.
  get_target_property(compiler Ylem::ylem-compile-resources IMPORTED_LOCATION)
  execute_process(COMMAND "${compiler}" ${options} --generate-dependencies "${spec}"
    OUTPUT_VARIABLE inputs ERROR_VARIABLE problem RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ylem_add_resources: ${spec}: ${problem}")
  endif()
  string(REGEX REPLACE "\n$" "" inputs "${inputs}")
  string(REPLACE "\n" ";" inputs "${inputs}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${spec}")

  set(source "${CMAKE_CURRENT_BINARY_DIR}/${name}-resources.c")
  set(header "${CMAKE_CURRENT_BINARY_DIR}/${name}-resources.h")
  add_custom_command(OUTPUT "${source}"
    COMMAND Ylem::ylem-compile-resources ${options} --generate-source "--target=${source}" "${spec}"
    DEPENDS "${spec}" ${inputs} Ylem::ylem-compile-resources
    COMMENT "Compiling the resources of ${name}" VERBATIM)
  add_custom_command(OUTPUT "${header}"
    COMMAND Ylem::ylem-compile-resources ${options} --generate-header "--target=${header}" "${spec}"
    DEPENDS "${spec}" Ylem::ylem-compile-resources
    COMMENT "Writing the resource header of ${name}" VERBATIM)

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" AND NOT ARG_MANUAL_REGISTER)
    set(holder ${target}-${name}-resources)
    add_library(${holder} OBJECT "${source}" "${header}")
    target_link_libraries(${holder} PRIVATE Ylem::yio)
    set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    _ylem_link(${target} INTERFACE $<TARGET_OBJECTS:${holder}>)
    add_dependencies(${target} ${holder})
  else()
    target_sources(${target} PRIVATE "${source}" "${header}")
  endif()
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_BINARY_DIR}")
  _ylem_link(${target} PUBLIC Ylem::yio)
endfunction()

# ylem_add_marshallers(TARGET LIST PREFIX [VALIST])
#
# Writes the marshallers of the signature file LIST as NAME.h and NAME.c in
# the current binary directory (NAME: LIST's file name without its
# extension), adds NAME.c to TARGET and the directory to its include path.
# VALIST adds the va_list marshallers.
function(ylem_add_marshallers target list prefix)
  cmake_parse_arguments(ARG "VALIST" "" "" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "ylem_add_marshallers: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(list "${list}" ABSOLUTE)
  get_filename_component(name "${list}" NAME_WLE)
  set(options "--prefix=${prefix}")
  if(ARG_VALIST)
    list(APPEND options --valist-marshallers)
  endif()
  foreach(kind header body)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}.h")
    if(kind STREQUAL "body")
      set(out "${CMAKE_CURRENT_BINARY_DIR}/${name}.c")
    endif()
    add_custom_command(OUTPUT "${out}"
      COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${out}"
              "-DCOMMAND=$<TARGET_FILE:Ylem::ylem-genmarshal>;${options};--${kind};${list}"
              -P "${_YLEM_FUNCTIONS_DIR}/YlemWriteOutput.cmake"
      DEPENDS "${list}" Ylem::ylem-genmarshal
      COMMENT "Generating ${name}.${kind}" VERBATIM)
  endforeach()
  # The va_list marshallers leave parameters unused that their signature needs.
  set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${name}.c" PROPERTIES
    COMPILE_OPTIONS "-Wno-unused-parameter")
  target_sources(${target} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${name}.c"
                                   "${CMAKE_CURRENT_BINARY_DIR}/${name}.h")
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_BINARY_DIR}")
  _ylem_link(${target} PUBLIC Ylem::yobject)
endfunction()

# ylem_install_schemas(FILES ...)
#
# Installs schema sources (*.yschema.xml, *.enums.xml, *.yschema.override)
# into DATADIR/ylem-2.0/schemas and compiles that directory after installing,
# so the settings facility finds them. Each file is checked when the project
# builds. With DESTDIR set (a staged install for a package) the directory is
# left uncompiled: the package's own scripts compile it where it lands.
function(ylem_install_schemas)
  cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
  if(NOT ARG_FILES)
    message(FATAL_ERROR "ylem_install_schemas: no FILES given")
  endif()
  include(GNUInstallDirs)
  set(files)
  foreach(file ${ARG_FILES})
    get_filename_component(file "${file}" ABSOLUTE)
    list(APPEND files "${file}")
  endforeach()

  # The build fails at once on a broken schema rather than at install time.
  string(MD5 tag "${files}")
  set(stage "${CMAKE_CURRENT_BINARY_DIR}/ylem-schemas-${tag}")
  add_custom_command(OUTPUT "${stage}.checked"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}"
    COMMAND "${CMAKE_COMMAND}" -E copy ${files} "${stage}"
    COMMAND Ylem::ylem-compile-schemas --strict --dry-run "${stage}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stage}.checked"
    DEPENDS ${files} Ylem::ylem-compile-schemas
    COMMENT "Checking the settings schemas" VERBATIM)
  add_custom_target(ylem-schemas-${tag} ALL DEPENDS "${stage}.checked")

  set(dir "${CMAKE_INSTALL_DATADIR}/ylem-2.0/schemas")
  install(FILES ${files} DESTINATION "${dir}")
  get_target_property(compiler Ylem::ylem-compile-schemas IMPORTED_LOCATION)
  install(CODE "
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      set(schemas \"${dir}\")
      if(NOT IS_ABSOLUTE \"\${schemas}\")
        set(schemas \"\${CMAKE_INSTALL_PREFIX}/\${schemas}\")
      endif()
      message(STATUS \"Compiling the settings schemas in \${schemas}\")
      execute_process(COMMAND \"${compiler}\" \"\${schemas}\" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"ylem-compile-schemas failed on \${schemas}\")
      endif()
    else()
      message(STATUS \"DESTDIR is set: the settings schemas are left for the package to compile\")
    endif()")
endfunction()
