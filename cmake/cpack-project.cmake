# Read by cpack as it runs, for every package of cmake/install.cmake.
#
# The package's times are the change log's last entry unless the caller
# says otherwise (cmake/changelog-date.cmake). The strip that cpack runs
# stamps a Windows program's header with the time it rewrites the file, or
# with SOURCE_DATE_EPOCH where that is given.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_GRAYRAMP_CHANGELOG_EPOCH})
endif()
# A zip entry's date is the local time of the machine that packed it:
# packed in UTC, the same sources make the same zip anywhere.
set(ENV{TZ} UTC)

# The Debian package depends on the C library, at the newest of the
# symbol versions the program asks of it and of its dynamic loader, which
# the C library's package holds: what dpkg-shlibdeps makes of glibc's
# symbols file, for any architecture. The program needs nothing else
# (cmake/debian-flags.cmake); a library more would need a dependency
# more, and stops the package.
if(CPACK_GENERATOR STREQUAL "DEB")
  execute_process(COMMAND ${CPACK_GRAYRAMP_READELF} --wide --dynamic --version-info ${CPACK_GRAYRAMP_PROGRAM}
                  OUTPUT_VARIABLE elf COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "\\(NEEDED\\)[^[]*\\[[^]]*\\]" needed "${elf}")
  foreach(library IN LISTS needed)
    string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" library "${library}")
    if(NOT library MATCHES "^(libc\\.so\\.6|ld-linux[-a-z0-9_]*\\.so\\.[0-9]+|ld64\\.so\\.[0-9]+)$")
      message(FATAL_ERROR "${CPACK_GRAYRAMP_PROGRAM} needs ${library}, which is not the C library's")
    endif()
  endforeach()
  string(REGEX MATCHALL "Name: GLIBC_[0-9.]+ " versions "${elf}")
  set(newest 0)
  foreach(version IN LISTS versions)
    string(REGEX REPLACE "Name: GLIBC_([0-9.]+) " "\\1" version "${version}")
    if(version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  if(newest STREQUAL "0")
    message(FATAL_ERROR "${CPACK_GRAYRAMP_PROGRAM} asks no version of the C library")
  endif()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
