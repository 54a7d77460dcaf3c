if(NOT VX_BUILD_TESTS)
  return()
endif()
enable_testing()
if(WIN32)
  # GoogleTest built from the sources that scripts/bootstrap-windows.sh
  # stages; they define the GTest:: targets themselves.
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VX_WINDOWS_STAGE}/src/googletest ${CMAKE_BINARY_DIR}/googletest
                   EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# The test programs the Windows build makes and runs under Wine: those that
# need no Linux-only facility and no devserver yet.
set(VX_WINDOWS_TESTS
    error_test runtime_test crypto_test http_test
    windows_facilities_test platform_contract_test secret_store_contract_test)

# vx_test(NAME LABEL unit|integration|e2e SOURCES ... DEPS ... [PROPERTIES ...])
# One GoogleTest executable; every test case becomes a CTest test with the
# label and any further test PROPERTIES (name value pairs).
function(vx_test name)
  if(WIN32 AND NOT name IN_LIST VX_WINDOWS_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  vx_warnings(${name})
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
endfunction()
