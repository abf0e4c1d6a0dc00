# 64-bit Windows with MinGW-w64's GCC, run under Wine (wine64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(GRAYRAMP_PACKAGE g++-mingw-w64-x86-64)
set(GRAYRAMP_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
