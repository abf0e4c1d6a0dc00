# IBM Z Linux, big-endian, with GCC, run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(GRAYRAMP_PACKAGE g++-s390x-linux-gnu)
set(GRAYRAMP_TRIPLE s390x-linux-gnu)
set(GRAYRAMP_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
