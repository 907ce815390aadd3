# Shared build helpers.

# ylem_add_library(NAME [STATIC] [DOMAIN log-domain] LIBS...): a shared library from every .cc in DIR
# except the *_test.cc files, plus a GoogleTest binary NAME_unit_tests from
# those test files when tests are on. Files are globbed so that each facility
# is just its .h/.cc/_test.cc trio beside the others.
function(ylem_add_library name)
  cmake_parse_arguments(ARG "STATIC" "DOMAIN" "LIBS;TEST_LIBS" ${ARGN})
  if(NOT ARG_DOMAIN)
    set(ARG_DOMAIN "Ylem")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(NOT sources)
    # A facility directory that holds no code yet still offers its headers.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE
      ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/include ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  elseif(ARG_STATIC)
    add_library(${name} STATIC ${sources})
  else()
    add_library(${name} SHARED ${sources})
    set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION 0)
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
  target_include_directories(${name} PUBLIC
    ${CMAKE_SOURCE_DIR}/platform ${CMAKE_SOURCE_DIR}/include ${CMAKE_BINARY_DIR}/generated)
  target_compile_definitions(${name} PRIVATE Y_LOG_DOMAIN="${ARG_DOMAIN}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(YLEM_TESTS AND tests)
    add_executable(${name}_unit_tests ${tests})
    target_link_libraries(${name}_unit_tests PRIVATE ${name} ${ARG_TEST_LIBS} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}_unit_tests PRIVATE
      YLEM_SOURCE_DIR="${CMAKE_SOURCE_DIR}" YLEM_BINARY_DIR="${CMAKE_BINARY_DIR}")
    gtest_discover_tests(${name}_unit_tests DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# ylem_add_tool(NAME SOURCES... LIBS... [DOMAIN d]): one of the suite's programs.
function(ylem_add_tool name)
  cmake_parse_arguments(ARG "" "DOMAIN" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(ARG_DOMAIN)
    target_compile_definitions(${name} PRIVATE Y_LOG_DOMAIN="${ARG_DOMAIN}")
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
