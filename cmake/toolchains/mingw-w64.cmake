# Cross-compiles a Windows x64 program on Debian with MinGW-w64 (posix
# threads, for std::thread and std::jthread). The header-only libraries,
# GoogleTest and SQLite come from the staging folder that
# scripts/bootstrap-windows.sh fills; nothing of the host's /usr/include is
# searched.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(PKG_CONFIG_EXECUTABLE ${triple}-pkg-config CACHE FILEPATH "MinGW pkg-config")

get_filename_component(vx_source_dir "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(VX_WINDOWS_STAGE "${vx_source_dir}/third_party/windows" CACHE PATH
    "Headers and sources staged for the Windows build")

set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${VX_WINDOWS_STAGE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 APIs, wide-character Win32 calls, and no min/max macros or
# winsock 1 from <windows.h> (which would clash with Asio's winsock2).
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX
                        WIN32_LEAN_AND_MEAN)

# The runtime (libgcc, libstdc++, winpthreads) linked in: the program needs no
# MinGW DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Windows programs built here run under Wine: ctest and test discovery start
# them through this wrapper, with a private prefix in the build folder and a
# persistent wineserver. A cache entry, so that no folder's set() or unset()
# of the variable changes it.
set(CMAKE_CROSSCOMPILING_EMULATOR "${vx_source_dir}/scripts/wine-run.sh;${CMAKE_BINARY_DIR}/wine"
    CACHE STRING "Runs a Windows program under Wine")
