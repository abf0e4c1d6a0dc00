# grayramp_require(VARIABLE PROGRAM PACKAGE): PROGRAM's path in VARIABLE,
# or the configure stops, naming the Debian package that holds it. CMake's
# own message for a program not found names the program's variable and no
# package, which leaves a user who followed the README with nothing to do.
function(grayramp_require variable program package)
  find_program(${variable} ${program})
  if(NOT ${variable})
    message(FATAL_ERROR "This build needs ${program}, which is not installed (Debian: apt-get install ${package})")
  endif()
endfunction()
