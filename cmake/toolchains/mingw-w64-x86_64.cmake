# Cross build for 64-bit Windows with Debian's MinGW-w64 toolchain (the posix
# threads variant, which std::thread needs). The third-party libraries come
# from scripts/windows/build-deps.sh; pass its prefix as OSSUVANE_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

set(OSSUVANE_WINDOWS_DEPS "" CACHE PATH "Prefix of the Windows builds of SDL2, libepoxy and libpng")
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${OSSUVANE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only the Windows prefix, never the build machine's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${OSSUVANE_WINDOWS_DEPS}/lib/pkgconfig:${CMAKE_CURRENT_LIST_DIR}/mingw-pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The pure libraries share one precompiled header (see that file).
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/cross-precompiled.cmake)
