# cmake -DKIND=tar|source|zip|deb|rpm -DBUILD=DIR -DNAME=FILE -DOUT=DIR -DEPOCH=SECONDS [-DSOURCE=DIR]
#       -P dist-pack.cmake
#
# One release file, FILE, made into OUT (cmake/dist.cmake):
#   tar     the build in BUILD installed, stripped, as one folder named
#           after FILE (GRAYRAMP_PORTABLE), packed as FILE, a .tar.gz;
#   source  the files of the source tree SOURCE that its packaging/MANIFEST
#           lists, as one folder named after FILE, packed the same way
#           (BUILD holds the folder as it is packed);
#   zip, deb, rpm
#           the package that cpack makes of the build in BUILD
#           (cmake/install.cmake), which must be named FILE.
# The same sources make the same file: every file of it is dated
# SOURCE_DATE_EPOCH where the caller gives it, EPOCH (the change log's last
# entry) where not, as cmake/cpack-project.cmake dates the packages'; the
# tarball's members are sorted by name, owned by 0:0, their modes those
# the install or the sources gave, less the umask's choices, and its gzip
# header holds neither name nor time.
foreach(input KIND BUILD NAME OUT EPOCH)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "dist-pack.cmake: -D${input}=... is missing")
  endif()
endforeach()
set(stage ${BUILD}/dist-stage)
file(REMOVE_RECURSE ${stage})

if(KIND MATCHES "^(zip|deb|rpm)$")
  string(TOUPPER ${KIND} generator)
  # A .deb's members have the modes of the files cpack packed them from,
  # which the umask sets.
  execute_process(COMMAND sh -c "umask 022 && exec \"$0\" \"$@\"" ${CMAKE_CPACK_COMMAND} -G ${generator} -B ${stage}
                  WORKING_DIRECTORY ${BUILD} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB made RELATIVE ${stage} ${stage}/*.${KIND})
  if(NOT made STREQUAL NAME)
    message(FATAL_ERROR "dist-pack.cmake: cpack made ${made} in ${stage}, where ${NAME} was to be")
  endif()
  file(COPY_FILE ${stage}/${NAME} ${OUT}/${NAME})
  return()
endif()

string(REGEX REPLACE "\\.tar\\.gz$" "" folder ${NAME})
if(KIND STREQUAL "tar")
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage}/${folder} --strip
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
elseif(KIND STREQUAL "source")
  file(STRINGS ${SOURCE}/packaging/MANIFEST sources)
  foreach(file IN LISTS sources)
    get_filename_component(directory ${stage}/${folder}/${file} DIRECTORY)
    file(MAKE_DIRECTORY ${directory})
    file(COPY_FILE ${SOURCE}/${file} ${stage}/${folder}/${file})
  endforeach()
else()
  message(FATAL_ERROR "dist-pack.cmake: KIND is tar, source, zip, deb or rpm, not ${KIND}")
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(EPOCH $ENV{SOURCE_DATE_EPOCH})
endif()
find_program(TAR tar REQUIRED)
find_program(GZIP gzip REQUIRED)
# The directories' modes are the umask's, and so are those of the files
# copied: u=rwX,go=rX makes every directory 755 and every file 644, or 755
# where its owner may run it, whatever the umask.
execute_process(COMMAND ${TAR} --create --file=- --directory=${stage} --format=gnu --sort=name
                        --owner=0 --group=0 --numeric-owner --mtime=@${EPOCH} --mode=u=rwX,go=rX ${folder}
                COMMAND ${GZIP} -9n
                OUTPUT_FILE ${OUT}/${NAME}.part COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${OUT}/${NAME}.part ${OUT}/${NAME})
