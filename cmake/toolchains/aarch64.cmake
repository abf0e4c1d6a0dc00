# 64-bit Arm Linux, with GCC.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
