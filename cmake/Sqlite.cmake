# SQLite >= 3.46: the system library when it is new enough, otherwise the
# amalgamation that scripts/fetch-sqlite.sh places in third_party/sqlite.
set(VX_SQLITE_MIN_VERSION 3.46.0)
if(NOT WIN32)
  pkg_check_modules(SYSTEM_SQLITE QUIET IMPORTED_TARGET sqlite3>=${VX_SQLITE_MIN_VERSION})
endif()

add_library(vx_sqlite INTERFACE)
if(SYSTEM_SQLITE_FOUND)
  message(STATUS "SQLite: system ${SYSTEM_SQLITE_VERSION}")
  target_link_libraries(vx_sqlite INTERFACE PkgConfig::SYSTEM_SQLITE)
else()
  set(amalgamation ${PROJECT_SOURCE_DIR}/third_party/sqlite)
  if(NOT EXISTS ${amalgamation}/sqlite3.c)
    message(FATAL_ERROR "SQLite >= ${VX_SQLITE_MIN_VERSION} not found: run scripts/bootstrap.sh")
  endif()
  message(STATUS "SQLite: amalgamation in ${amalgamation}")
  add_library(vx_sqlite_amalgamation STATIC ${amalgamation}/sqlite3.c)
  target_include_directories(vx_sqlite_amalgamation SYSTEM PUBLIC ${amalgamation})
  target_compile_definitions(vx_sqlite_amalgamation
    PRIVATE SQLITE_THREADSAFE=1 SQLITE_DQS=0 SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_OMIT_DEPRECATED
            SQLITE_USE_URI=1)
  # Third-party code: optimise it even in debug builds and keep sanitizers out
  # of it, which keeps sanitizer builds fast without hiding faults of ours.
  target_compile_options(vx_sqlite_amalgamation PRIVATE -O2 -w -fno-sanitize=all)
  target_link_libraries(vx_sqlite_amalgamation PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
  target_link_libraries(vx_sqlite INTERFACE vx_sqlite_amalgamation)
endif()
