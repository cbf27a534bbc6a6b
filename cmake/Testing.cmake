# GoogleTest for both builds: the system package natively, Debian's sources for the Windows build.
if(RZ_WINDOWS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(RZ_GTEST_LIBS gtest gmock)
  set(RZ_GTEST_MAIN gtest_main)
else()
  find_package(GTest REQUIRED)
  set(RZ_GTEST_LIBS GTest::gtest GTest::gmock)
  set(RZ_GTEST_MAIN GTest::gtest_main)
endif()
include(GoogleTest)

# rz_unit_test(NAME name SOURCES a.cpp b.cpp LIBS lib... [MAIN own])
# One executable per subsystem; each test case becomes a CTest test.
function(rz_unit_test)
  cmake_parse_arguments(T "OWN_MAIN" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} ${RZ_GTEST_LIBS})
  if(NOT T_OWN_MAIN)
    if(RZ_WINDOWS)
      target_sources(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
    else()
      target_link_libraries(${T_NAME} PRIVATE ${RZ_GTEST_MAIN})
    endif()
  endif()
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(RZ_WINDOWS)
    # Console subsystem for test programs so their output reaches CTest.
    target_link_options(${T_NAME} PRIVATE -mconsole)
  endif()
  # NO_PRETTY_VALUES: a parameter's printed value (struct bytes, pointers) would make the test's
  # name long and different from run to run; its index or given name stays.
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES LABELS unit TIMEOUT 120)
endfunction()
