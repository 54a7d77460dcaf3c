# Third-party libraries, all from Debian packages (see scripts/bootstrap.sh).
# The Windows build takes only header-only libraries and the system's own
# APIs (cmake/DependenciesWindows.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/DependenciesWindows.cmake)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
pkg_check_modules(TOMLPP REQUIRED IMPORTED_TARGET tomlplusplus)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)

# Standalone Asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(vx_asio INTERFACE)
target_include_directories(vx_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(vx_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(vx_asio INTERFACE Threads::Threads)

# Only the devserver and the tests use cpp-httplib. Debian builds it as a
# shared library with OpenSSL, zlib and Brotli support; code that includes
# httplib.h must see the same definitions (they change the layout of its
# classes), so take them from its pkg-config file. A sanitizer that must see
# every memory access (ThreadSanitizer) needs it compiled into our binaries
# instead: from the same version's single header (scripts/fetch-httplib.sh).
option(VX_HTTPLIB_FROM_SOURCE "Compile cpp-httplib from third_party/httplib/httplib.h" OFF)
add_library(vx_httplib INTERFACE)
target_link_libraries(vx_httplib INTERFACE Threads::Threads)
if(VX_HTTPLIB_FROM_SOURCE)
  set(VX_HTTPLIB_DIR ${PROJECT_SOURCE_DIR}/third_party/httplib)
  if(NOT EXISTS ${VX_HTTPLIB_DIR}/httplib.h)
    message(FATAL_ERROR "VX_HTTPLIB_FROM_SOURCE needs ${VX_HTTPLIB_DIR}/httplib.h: "
                        "run scripts/fetch-httplib.sh")
  endif()
  # Searched before /usr/include, which holds Debian's split header.
  target_include_directories(vx_httplib SYSTEM INTERFACE ${VX_HTTPLIB_DIR})
else()
  pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  target_link_libraries(vx_httplib INTERFACE PkgConfig::CPP_HTTPLIB)
endif()
