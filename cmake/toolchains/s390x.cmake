# IBM Z Linux, big-endian, with GCC.
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
