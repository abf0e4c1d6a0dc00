# A Windows build runs what it builds under Wine, headless, in a prefix of
# its own inside the build tree, made once when the build is configured:
# the unit tests through CMake's emulator, the program tests through the
# same script (tests/CMakeLists.txt).
grayramp_require(WINE wine wine)
grayramp_require(WINEBOOT wineboot wine)
grayramp_require(WINESERVER wineserver wine)
set(GRAYRAMP_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
if(NOT EXISTS ${GRAYRAMP_WINEPREFIX}/system.reg)
  message(STATUS "Making a Wine prefix in ${GRAYRAMP_WINEPREFIX}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEPREFIX=${GRAYRAMP_WINEPREFIX}
                          ${WINEBOOT} -i COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
endif()
set(GRAYRAMP_WINE_RUN ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh)
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${GRAYRAMP_WINEPREFIX} ${GRAYRAMP_WINE_RUN})
