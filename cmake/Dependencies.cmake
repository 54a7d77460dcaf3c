# Third-party libraries, all from Debian packages (see scripts/bootstrap.sh).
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

# cpp-httplib is header-only; the devserver and test harness use it.
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(vx_httplib INTERFACE)
target_include_directories(vx_httplib SYSTEM INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(vx_httplib INTERFACE Threads::Threads)
