# A package is built with the flags Debian gives its own, for the
# architecture the compiler builds for: stack protector, _FORTIFY_SOURCE,
# full RELRO and PIE. The RPMs are built on Debian too, with the same.
# Sets GRAYRAMP_DEBIAN_ARCH, that architecture's Debian name (amd64,
# arm64, ...).
grayramp_require(DPKG_ARCHITECTURE dpkg-architecture dpkg-dev)
grayramp_require(DPKG_BUILDFLAGS dpkg-buildflags dpkg-dev)
set(target_option "")
if(CMAKE_CXX_COMPILER_TARGET)
  set(target_option ${CMAKE_CXX_COMPILE_OPTIONS_TARGET}${CMAKE_CXX_COMPILER_TARGET})
endif()
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${target_option} -dumpmachine
                OUTPUT_VARIABLE gnu_type OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env CC=${CMAKE_CXX_COMPILER} ${DPKG_ARCHITECTURE} -t ${gnu_type} -qDEB_HOST_ARCH
                OUTPUT_VARIABLE GRAYRAMP_DEBIAN_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${GRAYRAMP_DEBIAN_ARCH} DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
# The program's build ID hashes its debugging information, which records
# the directories of the build and, unless told not to, its flags: with
# neither there, the same sources make the same package from any
# directory and either preset (deb, dist). The build's own directory comes
# last, to win where it lies within the sources.
string(APPEND CMAKE_CXX_FLAGS
       " -gno-record-gcc-switches -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
# GCC's own helpers (64-bit division on i386, a byte swap on riscv64) are
# linked into the program, as GCC does for C: it then needs the C library
# alone, on every architecture.
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS} -static-libgcc")
# And those that hardening-check asks for or newer releases of Debian add
# by default, where the compiler has them for this architecture: stack
# clash protection, and control-flow protection (x86) or branch
# protection (Arm). Control-flow protection reaches the program only where
# the C library's own start files have it too, which Debian 12's do not.
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection -mbranch-protection=standard)
  string(MAKE_C_IDENTIFIER "GRAYRAMP_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    string(APPEND CMAKE_CXX_FLAGS " ${flag}")
  endif()
endforeach()
