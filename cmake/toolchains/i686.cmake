# 32-bit x86 Linux, with GCC. An x86-64 machine runs what it builds
# natively, with the 32-bit C and C++ libraries (Debian: libc6:i386
# libstdc++6:i386).
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
