# The release files, all from this one source tree, into this build's
# directory (GRAYRAMP_DIST, the dist preset): for every download and
# package a build of the project of its own in <kind>-<platform>/,
# Release, stripped, packed by packaging/dist-pack.cmake; the source
# release; and SHA256SUMS over them all.
include(ExternalProject)
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR STREQUAL "x86_64")
  message(FATAL_ERROR "The release files are built on x86-64 Linux: "
                      "the machine's own builds are the x86-64 ones.")
endif()

# Every release file but the source, from the table of platforms
# (cmake/platforms.txt), as KIND:PLATFORM:TOOLCHAIN: its kind, its
# platform as its name holds it (Debian's and RPM's names of the
# architectures for the packages), and the toolchain file
# (cmake/toolchains/) of its build, none for this machine's own.
#   tar  a folder to unpack anywhere, the program linked statically
#   zip  the Windows download
#   deb  the Debian package, rpm the RPM (cmake/install.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/platforms.cmake)
set(grayramp_release_files "")
set(toolchains "")
foreach(column download deb rpm)
  foreach(platform IN LISTS GRAYRAMP_PLATFORMS)
    set(toolchain ${platform})
    if(grayramp_preset_${platform} STREQUAL "test")
      set(toolchain "")
    endif()
    set(kind ${column})
    if(column STREQUAL "download")
      set(kind tar)
      if(grayramp_triple_${platform} MATCHES "-mingw32$")
        set(kind zip)
      endif()
    endif()
    if(grayramp_${column}_${platform})
      list(APPEND grayramp_release_files ${kind}:${grayramp_${column}_${platform}}:${toolchain})
      list(APPEND toolchains ${toolchain})
    endif()
  endforeach()
endforeach()

# A tool that is missing stops the build before anything is built, named
# with its Debian package: each toolchain file's compiler, checked by the
# file itself (cmake/toolchain.cmake), and the other tools here.
list(REMOVE_DUPLICATES toolchains)
# (This machine's own compiler is the one this project was configured with.)
foreach(toolchain IN LISTS toolchains)
  block()
    include(${CMAKE_SOURCE_DIR}/cmake/toolchains/${toolchain}.cmake)
  endblock()
endforeach()
foreach(tool groff=groff-base dpkg-architecture=dpkg-dev dpkg-buildflags=dpkg-dev dpkg-parsechangelog=dpkg-dev
             rpmbuild=rpm)
  string(REPLACE "=" ";" fields ${tool})
  list(GET fields 0 program)
  list(GET fields 1 package)
  unset(found)
  find_program(found ${program} NO_CACHE)
  if(NOT found)
    message(SEND_ERROR "The release files need ${program} (Debian: apt-get install ${package})")
  endif()
endforeach()
include(${CMAKE_SOURCE_DIR}/cmake/changelog-date.cmake)

# No build path reaches a program (what __FILE__ names, say).
set(common_args -DCMAKE_BUILD_TYPE=Release -DGRAYRAMP_TESTS=OFF
                "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.")
set(files "")
set(targets "")
foreach(file IN LISTS grayramp_release_files)
  string(REPLACE ":" ";" fields "${file}")
  list(GET fields 0 kind)
  list(GET fields 1 platform)
  list(GET fields 2 toolchain)
  set(args ${common_args})
  if(kind STREQUAL "tar")
    set(name grayramp-${GRAYRAMP_VERSION}-${platform}.tar.gz)
    # The cross builds that an emulator runs are static already
    # (cmake/toolchain.cmake); this machine's own and i686 are not.
    list(APPEND args -DGRAYRAMP_PORTABLE=ON -DCMAKE_EXE_LINKER_FLAGS=-static)
  elseif(kind STREQUAL "zip")
    set(name grayramp-${GRAYRAMP_VERSION}-${platform}.zip)
  elseif(kind STREQUAL "deb")
    set(name grayramp_${GRAYRAMP_VERSION}_${platform}.deb)
    list(APPEND args -DGRAYRAMP_DEBIAN=ON -DCMAKE_INSTALL_PREFIX=/usr)
  else()
    set(name grayramp-${GRAYRAMP_VERSION}-${GRAYRAMP_RPM_RELEASE}.${platform}.rpm)
    list(APPEND args -DGRAYRAMP_RPM=ON -DCMAKE_INSTALL_PREFIX=/usr)
  endif()
  if(toolchain)
    list(APPEND args -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchains/${toolchain}.cmake)
  endif()
  ExternalProject_Add(dist-${kind}-${platform}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${kind}-${platform}
    PREFIX ${CMAKE_BINARY_DIR}/ep
    CMAKE_ARGS ${args}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ${CMAKE_COMMAND} -DKIND=${kind} -DBUILD=<BINARY_DIR> -DNAME=${name} -DOUT=${CMAKE_BINARY_DIR}
                    -DEPOCH=${CPACK_GRAYRAMP_CHANGELOG_EPOCH} -P ${CMAKE_SOURCE_DIR}/packaging/dist-pack.cmake)
  list(APPEND files ${name})
  list(APPEND targets dist-${kind}-${platform})
endforeach()

# The source release: every file that packaging/MANIFEST lists, which is
# every file git tracks (tests/manifest_test.sh), so that it is made the
# same from a clone and from an unpacked source release, with no git.
set(name grayramp-${GRAYRAMP_VERSION}.tar.gz)
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/MANIFEST sources)
list(TRANSFORM sources PREPEND ${CMAKE_SOURCE_DIR}/)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/MANIFEST)
add_custom_command(OUTPUT ${name}
                   COMMAND ${CMAKE_COMMAND} -DKIND=source -DBUILD=${CMAKE_BINARY_DIR}/source -DNAME=${name}
                           -DOUT=${CMAKE_BINARY_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}
                           -DEPOCH=${CPACK_GRAYRAMP_CHANGELOG_EPOCH} -P ${CMAKE_SOURCE_DIR}/packaging/dist-pack.cmake
                   DEPENDS ${sources} VERBATIM)
add_custom_target(dist-source DEPENDS ${name})
list(APPEND files ${name})
list(APPEND targets dist-source)

add_custom_target(sha256sums ALL
                  COMMAND ${CMAKE_COMMAND} -E sha256sum ${files} > SHA256SUMS
                  WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)
add_dependencies(sha256sums ${targets})
