# The release downloads, all from this one source tree, into this build's
# directory (GRAYRAMP_DIST, the dist preset): for every platform a build of
# the project of its own in <download>/, Release, linked statically and
# stripped, packed by packaging/dist-pack.cmake; and SHA256SUMS over them.
include(ExternalProject)
include(${CMAKE_SOURCE_DIR}/cmake/changelog-date.cmake)
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
  message(FATAL_ERROR "The release downloads are built on x86-64 Linux: "
                      "the machine's own build is the x86_64-linux download.")
endif()

# Each download: its platform, as its file is named, and the toolchain file
# (cmake/toolchains/) of its build, or none for this machine's own.
set(grayramp_linux_downloads
    x86_64-linux=
    aarch64-linux=aarch64
    s390x-linux=s390x
    ppc64le-linux=ppc64el
    riscv64-linux=riscv64
    i686-linux=i686)
set(grayramp_windows_downloads
    x86_64-windows=windows-x64
    i686-windows=windows-x86)

# No build path reaches a program (what __FILE__ names, say).
set(common_args -DCMAKE_BUILD_TYPE=Release -DGRAYRAMP_TESTS=OFF
                "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
set(files "")
foreach(download IN LISTS grayramp_linux_downloads grayramp_windows_downloads)
  string(REPLACE "=" ";" fields ${download})
  list(GET fields 0 platform)
  list(GET fields 1 toolchain)
  set(args ${common_args})
  if(download IN_LIST grayramp_linux_downloads)
    set(kind tar)
    set(suffix tar.gz)
    # The cross builds that an emulator runs are static already
    # (cmake/toolchain.cmake); this machine's own and i686 are not.
    list(APPEND args -DGRAYRAMP_PORTABLE=ON -DCMAKE_EXE_LINKER_FLAGS=-static)
  else()
    set(kind zip)
    set(suffix zip)
  endif()
  if(toolchain)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchains/${toolchain}.cmake)
  endif()
  set(name grayramp-${PROJECT_VERSION}-${platform})
  ExternalProject_Add(dist-${platform}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${platform}
    PREFIX ${CMAKE_BINARY_DIR}/ep
    CMAKE_ARGS ${args}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ${CMAKE_COMMAND} -DKIND=${kind} -DBUILD=<BINARY_DIR> -DNAME=${name} -DOUT=${CMAKE_BINARY_DIR}
                    -DEPOCH=${CPACK_GRAYRAMP_CHANGELOG_EPOCH} -P ${CMAKE_SOURCE_DIR}/packaging/dist-pack.cmake)
  list(APPEND files ${name}.${suffix})
  list(APPEND targets dist-${platform})
endforeach()

add_custom_target(sha256sums ALL
                  COMMAND ${CMAKE_COMMAND} -E sha256sum ${files} > SHA256SUMS
                  WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
add_dependencies(sha256sums ${targets})
