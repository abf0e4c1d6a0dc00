# Read by cpack as it runs: the package's times are the change log's last
# entry unless the caller says otherwise (cmake/changelog-date.cmake). The
# strip that cpack runs stamps a Windows program's header with the time
# it rewrites the file, or with SOURCE_DATE_EPOCH where that is given.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_GRAYRAMP_CHANGELOG_EPOCH})
endif()
# A zip entry's date is the local time of the machine that packed it:
# packed in UTC, the same sources make the same zip anywhere.
set(ENV{TZ} UTC)
