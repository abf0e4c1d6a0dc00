# What an install lays out, and the packages made of it: for Windows a zip
# to unpack anywhere, elsewhere the usual Unix tree, a Debian package
# (GRAYRAMP_DEBIAN), an RPM (GRAYRAMP_RPM), or one folder to unpack
# anywhere (GRAYRAMP_PORTABLE, the release tarballs of cmake/dist.cmake).
include(GNUInstallDirs)
# The shells' completions in completion/, as the tarball's complete/ holds
# them (GRAYRAMP_PORTABLE, those of them that are there); the install tree
# and the packages place each one below, named as its shell looks for it.
set(grayramp_completions grayramp.bash _grayramp grayramp.fish)
# Every package, and its file's name, carries the version -version prints,
# its mark of a version not yet released included.
set(CPACK_PACKAGE_VERSION ${GRAYRAMP_VERSION})

if(WIN32)
  # The program, its licence, a short README, and the manual as plain text
  # for users without man, rendered from the man page as it reads for
  # Windows (-rW1): its examples for Command Prompt and PowerShell, and no
  # word of Unix's signals. Each text file with Windows' line ends, CR LF
  # (cmake/windows-text.cmake).
  grayramp_require(GROFF groff groff-base)
  set(windows_text ${CMAKE_SOURCE_DIR}/cmake/windows-text.cmake)
  add_custom_command(OUTPUT grayramp.txt
                     COMMAND ${GROFF} -man -Tascii -P-cbou -rW1 -rHY=0 ${CMAKE_SOURCE_DIR}/docs/grayramp.1 > grayramp.lf
                     COMMAND ${CMAKE_COMMAND} -DIN=grayramp.lf -DOUT=grayramp.txt -P ${windows_text}
                     DEPENDS docs/grayramp.1 cmake/windows-text.cmake VERBATIM)
  add_custom_command(OUTPUT LICENSE.txt README.txt
                     COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/LICENSE -DOUT=LICENSE.txt -P ${windows_text}
                     COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/packaging/README.windows -DOUT=README.txt
                             -P ${windows_text}
                     DEPENDS LICENSE packaging/README.windows cmake/windows-text.cmake VERBATIM)
  add_custom_target(windows_texts ALL DEPENDS grayramp.txt LICENSE.txt README.txt)
  install(TARGETS grayramp RUNTIME DESTINATION .)
  install(FILES ${CMAKE_BINARY_DIR}/LICENSE.txt ${CMAKE_BINARY_DIR}/README.txt ${CMAKE_BINARY_DIR}/grayramp.txt
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME grayramp)
  # Named as the release files name it (cmake/dist.cmake), whichever
  # preset makes it; the zip holds one folder of the same name.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME x86_64-windows)
  else()
    set(CPACK_SYSTEM_NAME i686-windows)
  endif()
  set(CPACK_STRIP_FILES ON)
  include(${CMAKE_SOURCE_DIR}/cmake/changelog-date.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack-project.cmake)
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
# Debian's zsh reads vendor-completions, Fedora's site-functions.
if(GRAYRAMP_RPM)
  install(FILES completion/_grayramp DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
else()
  install(FILES completion/_grayramp DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endif()
install(FILES completion/grayramp.fish DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
if(NOT GRAYRAMP_DEBIAN AND NOT GRAYRAMP_RPM)
  install(FILES docs/grayramp.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  return()
endif()

# A package's man page is compressed, as both kinds of system keep theirs
# (gzip -9n, so that the same sources give the same package), and the
# program holds no compiler's notes (.comment, which lintian flags).
find_program(GZIP gzip REQUIRED)
set(compressed docs/grayramp.1)
if(GRAYRAMP_DEBIAN)
  list(APPEND compressed packaging/changelog)
endif()
foreach(doc ${compressed})
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${name}.gz
                     COMMAND ${GZIP} -9n -c ${CMAKE_SOURCE_DIR}/${doc} > ${name}.gz
                     DEPENDS ${doc} VERBATIM)
  list(APPEND compressed_outputs ${name}.gz)
endforeach()
add_custom_target(package_docs ALL DEPENDS ${compressed_outputs})
install(FILES ${CMAKE_BINARY_DIR}/grayramp.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
add_custom_command(TARGET grayramp POST_BUILD COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:grayramp>
                   VERBATIM)

set(CPACK_PACKAGE_NAME grayramp)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "grayscale ramp generator, writing PGM images")
set(CPACK_PACKAGE_HOMEPAGE_URL "${GRAYRAMP_HOMEPAGE}")
set(grayramp_description "grayramp writes a grayscale ramp as a PGM image on standard output: from
left to right, from top to bottom, or outward from the centre along a
rectangular or elliptical profile, with up to 16 bits a sample, in the
binary or the plain form. Every sample follows one documented IEEE double
rule, the same on every machine.")
set(CPACK_STRIP_FILES ON)
include(${CMAKE_SOURCE_DIR}/cmake/changelog-date.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/cpack-project.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/cpack-stage.cmake)

if(GRAYRAMP_DEBIAN)
  # Every Debian package has a copyright file, and its change log beside
  # it. Its architecture is the compiler's (GRAYRAMP_DEBIAN_ARCH,
  # cmake/debian-flags.cmake), and its Depends the C library's version
  # that the program asks for, read from the program as cpack packs it
  # (cmake/cpack-project.cmake): dpkg-shlibdeps knows a cross build's C
  # library only as its cross toolchain's package.
  install(FILES packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${GRAYRAMP_DEBIAN_ARCH})
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${grayramp_description}")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${GRAYRAMP_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_GRAYRAMP_PROGRAM ${CMAKE_BINARY_DIR}/grayramp)
  set(CPACK_GRAYRAMP_READELF ${CMAKE_READELF})
else()
  # The RPM: the licence where %license puts it, the change log Debian's
  # (packaging/changelog) entry for entry in RPM's form, the directories
  # that Fedora's filesystem package owns left to it, and nothing of
  # rpmbuild's own rewriting after the install (the program is stripped
  # and the man page compressed already, by the tools of its own
  # architecture; a stripped program has no use for build-id links). Its
  # dependencies are rpmbuild's, read from the program. Its build host is
  # none in particular, its build time the packages' date, as for every
  # package (cmake/cpack-project.cmake). Fedora's summaries begin with a
  # capital, Debian's do not.
  set(license_dir ${CMAKE_INSTALL_DATADIR}/licenses/${CPACK_PACKAGE_NAME})
  install(FILES LICENSE DESTINATION ${license_dir})
  set(CPACK_GENERATOR RPM)
  string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 first)
  string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  set(CPACK_RPM_PACKAGE_SUMMARY "${first}${rest}")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${grayramp_description}")
  set(CPACK_RPM_PACKAGE_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_RPM_PACKAGE_RELEASE ${GRAYRAMP_RPM_RELEASE})
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP Applications/Multimedia)
  set(CPACK_RPM_PACKAGE_VENDOR "The grayramp developers")
  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_PACKAGE_RELOCATABLE OFF)
  set(CPACK_RPM_USER_FILELIST "%license ${CPACK_PACKAGING_INSTALL_PREFIX}/${license_dir}/LICENSE")
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
      /usr/share/bash-completion /usr/share/bash-completion/completions /usr/share/zsh /usr/share/zsh/site-functions
      /usr/share/fish /usr/share/fish/vendor_completions.d /usr/share/licenses /usr/share/man /usr/share/man/man1)
  set(CPACK_RPM_SPEC_INSTALL_POST /bin/true)
  set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${GRAYRAMP_MAINTAINER}
%define _build_id_links none
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1")
  include(${CMAKE_SOURCE_DIR}/cmake/rpm-changelog.cmake)
  set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_BINARY_DIR}/rpm-changelog)
endif()
include(CPack)
