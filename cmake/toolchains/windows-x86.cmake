# 32-bit Windows, with MinGW-w64's GCC, run under Wine (wine32).
set(CMAKE_SYSTEM_PROCESSOR X86)
include(${CMAKE_CURRENT_LIST_DIR}/../toolchain.cmake)
