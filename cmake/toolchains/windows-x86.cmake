# 32-bit Windows with MinGW-w64's GCC, run under Wine (wine32).
set(CMAKE_SYSTEM_PROCESSOR X86)
set(GRAYRAMP_PACKAGE g++-mingw-w64-i686)
set(GRAYRAMP_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
