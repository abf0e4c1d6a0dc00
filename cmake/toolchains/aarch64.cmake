# 64-bit Arm Linux with GCC, run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GRAYRAMP_PACKAGE g++-aarch64-linux-gnu)
set(GRAYRAMP_TRIPLE aarch64-linux-gnu)
set(GRAYRAMP_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
