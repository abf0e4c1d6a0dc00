# 64-bit Arm Linux, with clang, on the sysroot of GCC's cross compiler.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GRAYRAMP_CLANG ON)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
