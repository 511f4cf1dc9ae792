# SPDX-License-Identifier: GPL-2.0-or-later
# Cross-builds for 64-bit Windows with mingw-w64 from a Debian machine. The libraries come from
# the prefix that scripts/install-windows-deps.sh fills; programs are run under wine.
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix compilers: the win32 thread model of GCC 12 has no std::thread, std::mutex or
# std::future, and Debian's alternatives make the plain names the win32 ones.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib CACHE FILEPATH "")

# A toolchain file is read again for every try-compile, where only the environment survives.
if(NOT CHIRPEX_WINDOWS_PREFIX)
  if(DEFINED ENV{CHIRPEX_WINDOWS_PREFIX})
    set(CHIRPEX_WINDOWS_PREFIX "$ENV{CHIRPEX_WINDOWS_PREFIX}")
  else()
    set(CHIRPEX_WINDOWS_PREFIX /opt/chirpex-windows-deps)
  endif()
endif()
set(CHIRPEX_WINDOWS_PREFIX "${CHIRPEX_WINDOWS_PREFIX}" CACHE PATH "Prefix of the cross-built libraries")
set(ENV{CHIRPEX_WINDOWS_PREFIX} "${CHIRPEX_WINDOWS_PREFIX}")

set(CMAKE_FIND_ROOT_PATH "${CHIRPEX_WINDOWS_PREFIX}" /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_PREFIX_PATH "${CHIRPEX_WINDOWS_PREFIX}")
# Everything links statically, so the program needs only the system's own DLLs.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib .dll.a)
set(ENV{PKG_CONFIG_LIBDIR} "${CHIRPEX_WINDOWS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# gtest_discover_tests lists the tests by running them, and CTest runs them, under wine.
get_filename_component(_chirpex_source_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_chirpex_source_root}/scripts/run-wine.sh")
