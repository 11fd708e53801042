# Helpers shared by every folder: one static library per source folder, one
# test executable per test folder. Sources are collected from the folder so
# that adding a class means adding its two files and nothing else.

set(QV_COMMON_DEFINITIONS QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_FOREACH)
set(QV_COMMON_OPTIONS -Wall -Wextra)

function(qv_apply_flags target)
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_compile_definitions(${target} PRIVATE ${QV_COMMON_DEFINITIONS})
  target_compile_options(${target} PRIVATE ${QV_COMMON_OPTIONS})
endfunction()

# qv_add_library(<name> [DEPS <targets>...])
# Builds the static library qv_<name> from every .cpp/.h of the current folder.
# A folder without sources yet becomes an interface library with the same
# dependencies, so that the layering is in place before the code is.
function(qv_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  set(_cpp ${_sources})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(qv_${name} STATIC ${_sources})
    target_include_directories(qv_${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(qv_${name} PUBLIC ${ARG_DEPS})
    qv_apply_flags(qv_${name})
  else()
    add_library(qv_${name} INTERFACE)
    target_include_directories(qv_${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(qv_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# qv_add_tests(<folder> LIBS <targets>...)
# Every *_test.cpp of the current folder goes into one executable test_<folder>;
# each test case becomes a ctest test that needs the shared MariaDB fixture.
function(qv_add_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _sources)
    return()
  endif()
  add_executable(test_${folder} ${_sources})
  target_link_libraries(test_${folder} PRIVATE qv_testsupport ${ARG_LIBS})
  qv_apply_flags(test_${folder})
  gtest_discover_tests(test_${folder}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${folder}."
    PROPERTIES FIXTURES_REQUIRED mariadb
               ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               TIMEOUT 300)
endfunction()
