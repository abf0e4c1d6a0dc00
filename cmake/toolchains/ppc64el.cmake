# 64-bit POWER Linux, little-endian, with GCC, run under qemu-ppc64le.
# GCC fuses multiply-adds here unless told not to.
set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(GRAYRAMP_PACKAGE g++-powerpc64le-linux-gnu)
set(GRAYRAMP_TRIPLE powerpc64le-linux-gnu)
set(GRAYRAMP_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
