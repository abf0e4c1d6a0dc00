# The RPM's change log is packaging/changelog, entry for entry in RPM's
# form: "* Fri Dec 18 2026 NAME <MAIL> - VERSION-RELEASE", then each change
# as "- ..." with its lines. Writes ${CMAKE_BINARY_DIR}/rpm-changelog for
# CPACK_RPM_CHANGELOG_FILE; needs DPKG_PARSECHANGELOG and
# CPACK_RPM_PACKAGE_RELEASE (cmake/changelog-date.cmake, cmake/install.cmake).
execute_process(COMMAND ${DPKG_PARSECHANGELOG} -l ${CMAKE_SOURCE_DIR}/packaging/changelog --all --format rfc822
                OUTPUT_VARIABLE rest COMMAND_ERROR_IS_FATAL ANY)
set(rpm_changelog "")
# One entry a paragraph, a blank line after each but the last.
while(NOT rest STREQUAL "")
  string(FIND "${rest}" "\n\n" end)
  if(end EQUAL -1)
    set(entry "${rest}")
    set(rest "")
  else()
    string(SUBSTRING "${rest}" 0 ${end} entry)
    math(EXPR end "${end} + 2")
    string(SUBSTRING "${rest}" ${end} -1 rest)
  endif()
  foreach(field Version Maintainer Date)
    if(NOT entry MATCHES "(^|\n)${field}: ([^\n]*)")
      message(FATAL_ERROR "packaging/changelog: an entry without its ${field}")
    endif()
    set(${field} "${CMAKE_MATCH_2}")
  endforeach()
  # "Fri, 18 Dec 2026 12:00:00 +0000" is "Fri Dec 18 2026" to RPM.
  string(REGEX REPLACE "^([A-Za-z]+), ([0-9]+) ([A-Za-z]+) ([0-9]+) .*" "\\1 \\3 \\2 \\4" Date "${Date}")
  # The changes: each line indented by one space, the first the entry's
  # header, " ." a blank line; the items begin "   * ", their lines go on
  # "     ". A % would start a macro.
  string(REGEX REPLACE ".*\nChanges:\n [^\n]*\n" "" changes "${entry}\n")
  string(REPLACE "\n .\n" "\n" changes "\n${changes}")
  string(REPLACE "\n   * " "\n- " changes "${changes}")
  string(REPLACE "\n     " "\n  " changes "${changes}")
  string(REPLACE "\n   " "\n" changes "${changes}")
  string(REPLACE "%" "%%" changes "${changes}")
  string(REGEX REPLACE "^\n+" "" changes "${changes}")
  string(REGEX REPLACE "\n+$" "\n" changes "${changes}")
  if(NOT rpm_changelog STREQUAL "")
    string(APPEND rpm_changelog "\n")
  endif()
  string(APPEND rpm_changelog "* ${Date} ${Maintainer} - ${Version}-${CPACK_RPM_PACKAGE_RELEASE}\n${changes}")
endwhile()
file(WRITE ${CMAKE_BINARY_DIR}/rpm-changelog "${rpm_changelog}")
