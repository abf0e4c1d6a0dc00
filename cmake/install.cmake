# What an install lays out, and the packages made of it: for Windows a zip
# to unpack anywhere, elsewhere the usual Unix tree, a Debian package, or
# one folder to unpack anywhere (GRAYRAMP_PORTABLE, the release tarballs
# of cmake/dist.cmake).
include(GNUInstallDirs)
# The shells' completions in completion/, each named as its shell looks
# for it. The folder holds those of them that are there.
set(grayramp_completions grayramp.bash _grayramp grayramp.fish)

if(WIN32)
  # The program, its licence, and the manual as plain text for users
  # without man, rendered from the man page with its examples for Command
  # Prompt and PowerShell (-rW1).
  find_program(GROFF groff REQUIRED)
  add_custom_command(OUTPUT grayramp.txt
                     COMMAND ${GROFF} -man -Tascii -P-cbou -rW1 ${CMAKE_SOURCE_DIR}/docs/grayramp.1 > grayramp.txt
                     DEPENDS docs/grayramp.1 VERBATIM)
  add_custom_target(windows_manual ALL DEPENDS grayramp.txt)
  install(TARGETS grayramp RUNTIME DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${CMAKE_BINARY_DIR}/grayramp.txt DESTINATION .)
  install(FILES packaging/README.windows DESTINATION . RENAME README.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME grayramp)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  set(CPACK_STRIP_FILES ON)
  include(${CMAKE_SOURCE_DIR}/cmake/changelog-date.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack-date.cmake)
  include(CPack)
  return()
endif()

if(GRAYRAMP_PORTABLE)
  install(TARGETS grayramp RUNTIME DESTINATION .)
  install(FILES docs/grayramp.1 DESTINATION doc)
  foreach(completion ${grayramp_completions})
    if(EXISTS ${CMAKE_SOURCE_DIR}/completion/${completion})
      install(FILES completion/${completion} DESTINATION complete)
    else()
      message(WARNING "completion/${completion} is missing: the folder is made without it")
    endif()
  endforeach()
  install(FILES LICENSE DESTINATION .)
  install(FILES packaging/README.linux DESTINATION . RENAME README)
  return()
endif()

install(TARGETS grayramp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES completion/grayramp.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME grayramp)
install(FILES completion/_grayramp DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES completion/grayramp.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
if(NOT GRAYRAMP_DEBIAN)
  install(FILES docs/grayramp.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  return()
endif()

# Debian compresses man pages and change logs (gzip -9n, so that the same
# sources give the same package), and every package has a copyright file.
find_program(GZIP gzip REQUIRED)
foreach(doc docs/grayramp.1 packaging/changelog)
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${name}.gz
                     COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/${doc} > ${name}.gz
                     DEPENDS ${doc} VERBATIM)
endforeach()
add_custom_target(debian_docs ALL DEPENDS grayramp.1.gz changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/grayramp.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME grayramp)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "grayscale ramp generator, writing PGM images")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "grayramp writes a grayscale ramp as a PGM image on standard output: from
left to right, from top to bottom, or outward from the centre along a
rectangular or elliptical profile, with up to 16 bits a sample, in the
binary or the plain form. Every sample follows one documented IEEE double
rule, the same on every machine.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GRAYRAMP_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
include(${CMAKE_SOURCE_DIR}/cmake/changelog-date.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack-date.cmake)
include(CPack)
