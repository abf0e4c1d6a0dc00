# Shared by the cross toolchain files: a Debian cross compiler for
# GRAYRAMP_TRIPLE, its sysroot, and GRAYRAMP_QEMU (qemu-user) to run what it
# builds, or none where the machine runs it natively. Programs for the
# emulator are linked statically, so that it needs no sysroot of its own.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_FIND_ROOT_PATH /usr/${GRAYRAMP_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(GRAYRAMP_CLANG)
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${GRAYRAMP_TRIPLE})
  set(CMAKE_CXX_COMPILER_TARGET ${GRAYRAMP_TRIPLE})
else()
  set(CMAKE_C_COMPILER ${GRAYRAMP_TRIPLE}-gcc)
  set(CMAKE_CXX_COMPILER ${GRAYRAMP_TRIPLE}-g++)
endif()
if(GRAYRAMP_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GRAYRAMP_QEMU})
  set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
endif()
