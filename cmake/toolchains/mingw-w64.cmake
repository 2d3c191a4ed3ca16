# Shared part of the Windows cross builds: MinGW-w64 for QUORLEX_MINGW_TRIPLE, a static runtime
# so the executables need no DLL beside the system's own (the thread library included), and Wine
# as the emulator that runs them. The Wine prefix is a throwaway inside the build tree;
# QUORLEX_WINE_ARCH picks its kind. Nothing ends its wineserver but time (a few seconds after the
# last program) or wineserver -k with the same WINEPREFIX.

set(CMAKE_SYSTEM_NAME Windows)
# The POSIX-threads flavour: googletest needs std::mutex, which the Win32-threads one lacks.
set(CMAKE_C_COMPILER ${QUORLEX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORLEX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORLEX_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUORLEX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Every program CTest starts, however its test was added, goes through wine-run.sh, which makes
# the prefix on first use.
set(QUORLEX_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix the tests run in")
set(CMAKE_CROSSCOMPILING_EMULATOR
    /bin/sh "${CMAKE_CURRENT_LIST_DIR}/../wine-run.sh" "${QUORLEX_WINE_PREFIX}" ${QUORLEX_WINE_ARCH})
