# Shared by the Windows toolchain files: Debian's MinGW-w64 cross compiler
# for GRAYRAMP_TRIPLE. Programs are linked statically, so that they need
# no DLL but the system's; the build runs them under Wine (see
# CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Windows)
# The POSIX threads flavour: GoogleTest needs std::mutex, which GCC 12's
# Win32 threads flavour lacks.
set(CMAKE_C_COMPILER ${GRAYRAMP_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${GRAYRAMP_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${GRAYRAMP_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${GRAYRAMP_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(GRAYRAMP_WINE ON)
