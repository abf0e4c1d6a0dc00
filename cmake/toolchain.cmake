# What every toolchain file in cmake/toolchains/ shares: the platform of
# cmake/platforms.txt named as the file, built by Debian's cross compiler
# for its triple, on its sysroot, and run by its emulator (qemu-user), or
# natively where it has none. The compiler's Debian packages are named
# when it is missing. A triple ending in -mingw32 is Windows, whose
# programs the build runs under Wine (CMakeLists.txt). Programs for an
# emulator, and every Windows program, are linked statically: the emulator
# then needs no sysroot of its own, and the Windows program no DLL but the
# system's. A package's program (GRAYRAMP_DEBIAN, GRAYRAMP_RPM) is not.
get_filename_component(grayramp_platform ${CMAKE_PARENT_LIST_FILE} NAME_WLE)
include(${CMAKE_CURRENT_LIST_DIR}/platforms.cmake)
if(NOT grayramp_platform IN_LIST GRAYRAMP_PLATFORMS)
  message(FATAL_ERROR "cmake/toolchains/${grayramp_platform}.cmake: cmake/platforms.txt has no line for "
                      "${grayramp_platform}")
endif()
set(grayramp_triple ${grayramp_triple_${grayramp_platform}})
set(grayramp_emulator ${grayramp_emulator_${grayramp_platform}})
list(JOIN grayramp_compiler_${grayramp_platform} " " grayramp_packages)
set(grayramp_link_flags "")
if(grayramp_triple MATCHES "-mingw32$")
  set(CMAKE_SYSTEM_NAME Windows)
  # The POSIX threads flavour: GoogleTest needs std::mutex, which GCC 12's
  # Win32 threads flavour lacks.
  set(CMAKE_C_COMPILER ${grayramp_triple}-gcc-posix)
  set(CMAKE_CXX_COMPILER ${grayramp_triple}-g++-posix)
  set(CMAKE_RC_COMPILER ${grayramp_triple}-windres)
  set(grayramp_static ON)
  # A program's header holds the time it was linked unless told not to:
  # the same sources must make the same program.
  set(grayramp_link_flags -Wl,--no-insert-timestamp)
else()
  set(CMAKE_SYSTEM_NAME Linux)
  if(GRAYRAMP_CLANG)
    set(CMAKE_C_COMPILER clang)
    set(CMAKE_CXX_COMPILER clang++)
    set(CMAKE_C_COMPILER_TARGET ${grayramp_triple})
    set(CMAKE_CXX_COMPILER_TARGET ${grayramp_triple})
  else()
    set(CMAKE_C_COMPILER ${grayramp_triple}-gcc)
    set(CMAKE_CXX_COMPILER ${grayramp_triple}-g++)
  endif()
  if(grayramp_emulator AND (GRAYRAMP_DEBIAN OR GRAYRAMP_RPM))
    # A package's program is linked as its system's are, against the
    # shared C library, which qemu then finds in the sysroot.
    set(CMAKE_CROSSCOMPILING_EMULATOR ${grayramp_emulator} -L /usr/${grayramp_triple})
  elseif(grayramp_emulator)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${grayramp_emulator})
    set(grayramp_static ON)
  endif()
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${grayramp_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
unset(grayramp_compiler)
find_program(grayramp_compiler ${CMAKE_CXX_COMPILER} NO_CACHE)
if(NOT grayramp_compiler)
  message(SEND_ERROR "${CMAKE_CXX_COMPILER} is not installed (Debian: apt-get install ${grayramp_packages})")
endif()
if(grayramp_static)
  list(APPEND grayramp_link_flags -static)
endif()
list(JOIN grayramp_link_flags " " CMAKE_EXE_LINKER_FLAGS_INIT)
