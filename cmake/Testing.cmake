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
# need no Linux-only facility.
set(VX_WINDOWS_TESTS
    error_test runtime_test crypto_test http_test config_test db_test log_test main_test
    auth_test cloud_provider_test sync_path_rules_test sync_unit_test tray_unit_test vfs_test
    file_watcher_unit_test file_watcher_test file_system_test windows_facilities_test
    windows_tray_host_test windows_program_test api_unit_test api_service_test text_test
    platform_contract_test secret_store_contract_test json_test auth_service_test
    cloud_provider_service_test main_services_test tray_tasks_test cloud_filter_test
    sync_engine_test)

if(WIN32)
  # A Windows test that starts devservers runs under vx-devserver-host, which
  # starts them on the Linux side for it: both are Linux programs, taken from
  # a Linux build of this tree.
  set(VX_HOST_TOOLS_DIR "${PROJECT_SOURCE_DIR}/build/asan" CACHE PATH
      "Linux build folder holding vellumox-devserver and vx-devserver-host")
  set(VX_HOST_DEVSERVER "${VX_HOST_TOOLS_DIR}/devserver/vellumox-devserver")
  set(VX_HOST_DEVSERVER_HOST "${VX_HOST_TOOLS_DIR}/tests/support/vx-devserver-host")
  foreach(tool IN ITEMS "${VX_HOST_DEVSERVER}" "${VX_HOST_DEVSERVER_HOST}")
    if(NOT EXISTS "${tool}")
      message(FATAL_ERROR "${tool} is missing: build the Linux tools first "
                          "(cmake --preset asan && cmake --build --preset asan "
                          "--target vellumox-devserver vx-devserver-host)")
    endif()
  endforeach()
endif()

# vx_test(NAME LABEL unit|integration|e2e SOURCES ... DEPS ... [PROPERTIES ...]
#         [EMULATOR ...])
# One GoogleTest executable; every test case becomes a CTest test with the
# label and any further test PROPERTIES (name value pairs). On Windows the
# whole program is one test, run under Wine, or under EMULATOR when given;
# one that links the devserver harness runs under vx-devserver-host too.
function(vx_test name)
  if(WIN32 AND NOT name IN_LIST VX_WINDOWS_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPS;PROPERTIES;EMULATOR" ${ARGN})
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
  if(WIN32)
    set(emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    if(ARG_EMULATOR)
      set(emulator ${ARG_EMULATOR})
    endif()
    if(vx_test_support IN_LIST ARG_DEPS)
      set(emulator ${VX_HOST_DEVSERVER_HOST} ${VX_HOST_DEVSERVER} -- ${emulator})
    endif()
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  endif()
  if(WIN32)
    # Each process Wine starts costs up to a few seconds, so the program is
    # one CTest test that runs all of its cases (its output names each one).
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 900 ${ARG_PROPERTIES})
  else()
    gtest_discover_tests(${name}
      PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES}
      DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
