# 32-bit Windows, the tool's home target, built with MinGW-w64 and run under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUORLEX_MINGW_TRIPLE i686-w64-mingw32)
set(QUORLEX_WINE_ARCH win32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
