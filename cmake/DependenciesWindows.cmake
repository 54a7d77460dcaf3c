# The Windows build's libraries: header-only ones staged by
# scripts/bootstrap-windows.sh (fmt's functions compiled once, below), under
# the target names the Linux build's packages give them, and the system's
# own APIs (named where they are used).
find_package(Threads REQUIRED)

find_path(VX_STAGED_INCLUDE_DIR asio.hpp REQUIRED)
if(NOT EXISTS "${VX_STAGED_INCLUDE_DIR}/toml++/toml.h")
  message(FATAL_ERROR "Windows libraries not staged: run scripts/bootstrap-windows.sh")
endif()

function(vx_header_only_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${VX_STAGED_INCLUDE_DIR}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${VX_STAGED_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS "${ARGN}")
endfunction()
add_library(vx_fmt STATIC ${CMAKE_CURRENT_LIST_DIR}/windows/fmt_compiled_once.cpp)
target_include_directories(vx_fmt SYSTEM PUBLIC "${VX_STAGED_INCLUDE_DIR}")
add_library(fmt::fmt ALIAS vx_fmt)
vx_header_only_library(nlohmann_json::nlohmann_json)
vx_header_only_library(PkgConfig::TOMLPP TOML_HEADER_ONLY=1)

add_library(vx_asio INTERFACE)
target_include_directories(vx_asio SYSTEM INTERFACE ${VX_STAGED_INCLUDE_DIR})
target_compile_definitions(vx_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(vx_asio INTERFACE Threads::Threads ws2_32 mswsock)

# cpp-httplib's single header (scripts/fetch-httplib.sh): only the tests'
# devserver harness uses it.
add_library(vx_httplib INTERFACE)
target_include_directories(vx_httplib SYSTEM INTERFACE ${VX_STAGED_INCLUDE_DIR})
target_link_libraries(vx_httplib INTERFACE Threads::Threads ws2_32)
