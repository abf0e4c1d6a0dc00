# Read by cpack as it runs: the package's times are the change log's last
# entry unless the caller says otherwise.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_GRAYRAMP_CHANGELOG_EPOCH})
endif()
