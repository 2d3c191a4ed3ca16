# 64-bit Windows, built with MinGW-w64 and run under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUORLEX_MINGW_TRIPLE x86_64-w64-mingw32)
set(QUORLEX_WINE_ARCH win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
