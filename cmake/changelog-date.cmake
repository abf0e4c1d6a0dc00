# The same sources make the same package, as dpkg does it: every file of a
# package or download is dated the last entry of packaging/changelog,
# unless the caller gives SOURCE_DATE_EPOCH when it is packed (for cpack,
# cmake/cpack-project.cmake). Sets CPACK_GRAYRAMP_CHANGELOG_EPOCH, the entry's
# time in seconds since 1970, which CPack hands on to that file. An entry
# not yet released (UNRELEASED, its version marked "~dev") has the time it
# was opened, no release's: a Debian entry must have a time, and the files
# made of those sources need one that no build changes, until the release
# puts its own there.
grayramp_require(DPKG_PARSECHANGELOG dpkg-parsechangelog dpkg-dev)
execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${CMAKE_SOURCE_DIR}/packaging/changelog -S Timestamp
                OUTPUT_VARIABLE CPACK_GRAYRAMP_CHANGELOG_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
