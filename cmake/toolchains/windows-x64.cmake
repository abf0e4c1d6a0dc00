# 64-bit Windows, with MinGW-w64's GCC, run under Wine (wine64).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
