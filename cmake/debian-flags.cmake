# A Debian package is built with the flags Debian gives its own: stack
# protector, _FORTIFY_SOURCE, full RELRO and PIE.
find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${DPKG_BUILDFLAGS} --get ${kind}
                  OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${debian_CPPFLAGS} ${debian_CXXFLAGS}")
string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
# And the two that hardening-check asks for and newer releases of Debian
# add by default, where the compiler has them for this architecture.
# Control-flow protection reaches the program only where the C library's
# own start files have it too, which Debian 12's do not.
include(CheckCXXCompilerFlag)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "GRAYRAMP_HAS${flag}" known)
  check_cxx_compiler_flag(${flag} ${known})
  if(${known})
    string(APPEND CMAKE_CXX_FLAGS " ${flag}")
  endif()
endforeach()
