# 64-bit POWER Linux, little-endian, with GCC, which fuses multiply-adds
# here unless told not to.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
