# Big-endian 64-bit Linux (s390x), run under qemu-user, which needs no target libraries for the
# statically linked programs.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUORLEX_CROSS_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

set(CMAKE_CROSSCOMPILING_EMULATOR qemu-s390x)
