# 32-bit Linux (i686). Linked statically, its programs run on an x86-64 kernel as they are, with
# no 32-bit libraries installed.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUORLEX_CROSS_TRIPLE i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
