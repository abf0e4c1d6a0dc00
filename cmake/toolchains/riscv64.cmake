# 64-bit RISC-V Linux with GCC, run under qemu-riscv64.
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(GRAYRAMP_PACKAGE g++-riscv64-linux-gnu)
set(GRAYRAMP_TRIPLE riscv64-linux-gnu)
set(GRAYRAMP_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
