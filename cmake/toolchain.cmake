# What every toolchain file in cmake/toolchains/ shares: Debian's cross
# compiler for GRAYRAMP_TRIPLE and its sysroot, from the Debian packages
# GRAYRAMP_PACKAGE (named when the compiler is missing), and GRAYRAMP_QEMU
# (qemu-user) to run what it builds, or none where the machine runs it
# natively. A triple ending in -mingw32 is Windows, whose programs the
# build runs under Wine (CMakeLists.txt). Programs for an emulator, and
# every Windows program, are linked statically: the emulator then needs no
# sysroot of its own, and the Windows program no DLL but the system's. A
# package's program (GRAYRAMP_DEBIAN, GRAYRAMP_RPM) is not.
set(grayramp_link_flags "")
if(GRAYRAMP_TRIPLE MATCHES "-mingw32$")
  set(CMAKE_SYSTEM_NAME Windows)
  # The POSIX threads flavour: GoogleTest needs std::mutex, which GCC 12's
  # Win32 threads flavour lacks.
  set(CMAKE_C_COMPILER ${GRAYRAMP_TRIPLE}-gcc-posix)
  set(CMAKE_CXX_COMPILER ${GRAYRAMP_TRIPLE}-g++-posix)
  set(CMAKE_RC_COMPILER ${GRAYRAMP_TRIPLE}-windres)
  set(grayramp_static ON)
  # A program's header holds the time it was linked unless told not to:
  # the same sources must make the same program.
  set(grayramp_link_flags -Wl,--no-insert-timestamp)
else()
  set(CMAKE_SYSTEM_NAME Linux)
  if(GRAYRAMP_CLANG)
    set(CMAKE_C_COMPILER clang)
    set(CMAKE_CXX_COMPILER clang++)
    set(CMAKE_C_COMPILER_TARGET ${GRAYRAMP_TRIPLE})
    set(CMAKE_CXX_COMPILER_TARGET ${GRAYRAMP_TRIPLE})
  else()
    set(CMAKE_C_COMPILER ${GRAYRAMP_TRIPLE}-gcc)
    set(CMAKE_CXX_COMPILER ${GRAYRAMP_TRIPLE}-g++)
  endif()
  if(GRAYRAMP_QEMU AND (GRAYRAMP_DEBIAN OR GRAYRAMP_RPM))
    # A package's program is linked as its system's are, against the
    # shared C library, which qemu then finds in the sysroot.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${GRAYRAMP_QEMU} -L /usr/${GRAYRAMP_TRIPLE})
  elseif(GRAYRAMP_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${GRAYRAMP_QEMU})
    set(grayramp_static ON)
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${GRAYRAMP_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
unset(grayramp_compiler)
find_program(grayramp_compiler ${CMAKE_CXX_COMPILER} NO_CACHE)
if(NOT grayramp_compiler)
  message(SEND_ERROR "${CMAKE_CXX_COMPILER} is not installed (Debian: apt-get install ${GRAYRAMP_PACKAGE})")
endif()
if(grayramp_static)
  list(APPEND grayramp_link_flags -static)
endif()
list(JOIN grayramp_link_flags " " CMAKE_EXE_LINKER_FLAGS_INIT)
