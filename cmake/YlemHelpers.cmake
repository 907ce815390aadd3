# Shared build helpers.

set(YLEM_INCLUDE_DIRS ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/include
    ${CMAKE_BINARY_DIR}/generated)

# ylem_add_library(NAME [DOMAIN log-domain] [HEADERS globs...] LIBS... [TEST_LIBS...])
#
# One layer of the platform from every .cc in the directory except the
# *_test.cc files (each facility is just its .h/.cc/_test.cc trio), plus a
# GoogleTest binary NAME_unit_tests from those test files.
#
# NAME is a static library: the tools and the tests link it, so a tool maps
# no platform library at start-up and binds no platform symbol at run time.
# With HEADERS (the layer's public C headers) the same objects also make the
# shared library NAME-shared (libNAME.so.0) that applications link, on the
# shared libraries of the layers below so that a process holds one copy of
# each layer's state. Its version script, generated from the headers, exports
# the functions they declare (those that the headers of a layer below also
# declare are left to that layer) and, in a private version node, the y__*
# functions that the platform's shared libraries above it, and the tools
# that link them, call.
function(ylem_add_library name)
  cmake_parse_arguments(ARG "" "DOMAIN" "HEADERS;LIBS;TEST_LIBS" ${ARGN})
  if(NOT ARG_DOMAIN)
    set(ARG_DOMAIN "Ylem")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()

  add_library(${name}-objects OBJECT ${sources})
  target_include_directories(${name}-objects PUBLIC ${YLEM_INCLUDE_DIRS})
  target_compile_definitions(${name}-objects PRIVATE Y_LOG_DOMAIN="${ARG_DOMAIN}")
  target_link_libraries(${name}-objects PUBLIC ${ARG_LIBS})

  add_library(${name} STATIC $<TARGET_OBJECTS:${name}-objects>)
  target_include_directories(${name} PUBLIC ${YLEM_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/static)

  if(ARG_HEADERS)
    ylem_add_application_library(${name} "${ARG_HEADERS}" "${ARG_LIBS}")
  endif()

  if(YLEM_TESTS AND tests)
    add_executable(${name}_unit_tests ${tests})
    target_link_libraries(${name}_unit_tests PRIVATE ${name} ${ARG_TEST_LIBS} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_unit_tests PRIVATE
      YLEM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" YLEM_BINARY_DIR="${CMAKE_BINARY_DIR}")
    file(RELATIVE_PATH layer ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    gtest_discover_tests(${name}_unit_tests DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
      PROPERTIES LABELS ${layer})
  endif()
endfunction()

function(ylem_add_application_library name header_globs libs)
  file(GLOB headers CONFIGURE_DEPENDS ${header_globs})
  set_property(GLOBAL PROPERTY YLEM_PUBLIC_HEADERS_${name} "${headers}")
  set(lower_headers)
  set(link_libs)
  foreach(lib ${libs})
    if(TARGET ${lib}-shared)
      get_property(lib_headers GLOBAL PROPERTY YLEM_PUBLIC_HEADERS_${lib})
      list(APPEND lower_headers ${lib_headers})
      list(APPEND link_libs ${lib}-shared)
      set_property(TARGET ${lib}-shared APPEND PROPERTY YLEM_CALLER_OBJECTS
        "$<TARGET_OBJECTS:${name}-objects>")
    else()
      list(APPEND link_libs ${lib})
    endif()
  endforeach()

  set_property(GLOBAL PROPERTY YLEM_LOWER_HEADERS_${name} "${lower_headers}")
  set_property(GLOBAL APPEND PROPERTY YLEM_APPLICATION_LIBRARIES ${name})

  set(map ${CMAKE_CURRENT_BINARY_DIR}/lib${name}.map)
  # The callers are known once every directory is read, hence the generator
  # expressions; lists travel to the script with "|" between the items.
  set(caller_objects "$<GENEX_EVAL:$<TARGET_PROPERTY:${name}-shared,YLEM_CALLER_OBJECTS>>")
  string(REPLACE ";" "|" header_arg "${headers}")
  string(REPLACE ";" "|" lower_arg "${lower_headers}")
  add_custom_command(OUTPUT ${map}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${map} -DNM=${CMAKE_NM} -DLIBRARY=${name}
            -DAPI_VERSION=${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
            "-DHEADERS=${header_arg}" "-DLOWER_HEADERS=${lower_arg}"
            "-DOBJECTS=$<JOIN:$<TARGET_OBJECTS:${name}-objects>,|>"
            "-DCALLER_OBJECTS=$<JOIN:${caller_objects},|>"
            -P ${CMAKE_SOURCE_DIR}/cmake/ExportMap.cmake
    DEPENDS ${headers} ${lower_headers} $<TARGET_OBJECTS:${name}-objects> ${caller_objects}
            ${CMAKE_SOURCE_DIR}/cmake/ExportMap.cmake ${CMAKE_SOURCE_DIR}/cmake/PublicFunctions.cmake
    COMMENT "Export list of lib${name}" VERBATIM)
  add_custom_target(${name}-export-map DEPENDS ${map})

  add_library(${name}-shared SHARED $<TARGET_OBJECTS:${name}-objects>)
  add_dependencies(${name}-shared ${name}-export-map)
  target_link_libraries(${name}-shared PRIVATE ${link_libs})
  target_link_options(${name}-shared PRIVATE -Wl,--version-script=${map})
  if(NOT YLEM_FUZZ)
    # Everything a library needs is exported by those below it. (Clang's
    # sanitizer runtime, which the fuzz build uses, comes with the program.)
    target_link_options(${name}-shared PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${name}-shared PROPERTIES
    OUTPUT_NAME ${name} VERSION ${PROJECT_VERSION} SOVERSION 0 LINK_DEPENDS ${map}
    # Installed, each finds the libraries below it beside itself.
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${name}-shared LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# ylem_add_tool_core(NAME DOMAIN d SOURCES... LIBS...): a tool's work apart
# from its main, a static library that the program, its tests and its fuzz
# targets link; its headers are found from the tool's directory.
function(ylem_add_tool_core name)
  cmake_parse_arguments(ARG "" "DOMAIN" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE Y_LOG_DOMAIN="${ARG_DOMAIN}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# ylem_add_tool(NAME SOURCES... LIBS... [DOMAIN d] [SHARED_PLATFORM]): one of
# the suite's programs. It links the platform statically, and the C++ runtime
# too (binding the runtime's symbols was most of a tool's start-up, which is
# most of a run), unless it loads modules (SHARED_PLATFORM): those link the
# shared libraries, and the program must share their one copy of the platform
# and of the runtime, so it links them too and what it calls of them is
# exported like what the libraries above call. Sanitizer builds keep the
# shared runtime, which the sanitizers' own runtime expects. Each program is
# registered in the global property YLEM_TOOLS, the suite's one list of its
# programs (manual pages and tests read it).
function(ylem_add_tool name)
  cmake_parse_arguments(ARG "SHARED_PLATFORM" "DOMAIN" "SOURCES;LIBS" ${ARGN})
  if(ARG_SHARED_PLATFORM)
    add_library(${name}-objects OBJECT ${ARG_SOURCES})
    target_link_libraries(${name}-objects PRIVATE ${ARG_LIBS})
    set(target_with_sources ${name}-objects)
    add_executable(${name} $<TARGET_OBJECTS:${name}-objects>)
    set(libs)
    foreach(lib ${ARG_LIBS})
      if(TARGET ${lib}-shared)
        set_property(TARGET ${lib}-shared APPEND PROPERTY YLEM_CALLER_OBJECTS
          "$<TARGET_OBJECTS:${name}-objects>")
        list(APPEND libs ${lib}-shared)
      else()
        list(APPEND libs ${lib})
      endif()
    endforeach()
    target_link_libraries(${name} PRIVATE ${libs})
    set_target_properties(${name} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    set_property(GLOBAL APPEND PROPERTY YLEM_SHARED_PLATFORM_PROGRAMS ${name})
  else()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    if(NOT YLEM_SANITIZE)
      target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
    set(target_with_sources ${name})
  endif()
  if(ARG_DOMAIN)
    target_compile_definitions(${target_with_sources} PRIVATE Y_LOG_DOMAIN="${ARG_DOMAIN}")
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY YLEM_TOOLS ${name})
endfunction()
