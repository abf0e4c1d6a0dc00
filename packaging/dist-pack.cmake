# cmake -DKIND=tar|zip -DBUILD=DIR -DNAME=NAME -DOUT=DIR -DEPOCH=SECONDS -P dist-pack.cmake
#
# One release download of the build in BUILD, made into OUT (cmake/dist.cmake):
#   tar  the build installed, stripped, as one folder NAME (GRAYRAMP_PORTABLE),
#        packed as NAME.tar.gz;
#   zip  the build's own zip (cpack, cmake/install.cmake), as NAME.zip
#        holding one folder NAME.
# The same sources make the same download: every file of it is dated
# SOURCE_DATE_EPOCH where the caller gives it, EPOCH (the change log's last
# entry) where not, as cmake/cpack-date.cmake dates the zip's; the
# tarball's members are sorted by name, owned by 0:0, their modes those
# the install gave, and its gzip header holds neither name nor time.
foreach(input KIND BUILD NAME OUT EPOCH)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "dist-pack.cmake: -D${input}=... is missing")
  endif()
endforeach()
set(stage ${BUILD}/dist-stage)
file(REMOVE_RECURSE ${stage})

if(KIND STREQUAL "zip")
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP -B ${stage} -D CPACK_PACKAGE_FILE_NAME=${NAME}
                  WORKING_DIRECTORY ${BUILD} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(COPY_FILE ${stage}/${NAME}.zip ${OUT}/${NAME}.zip)
  return()
elseif(NOT KIND STREQUAL "tar")
  message(FATAL_ERROR "dist-pack.cmake: KIND is tar or zip, not ${KIND}")
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(EPOCH $ENV{SOURCE_DATE_EPOCH})
endif()
find_program(TAR tar REQUIRED)
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage}/${NAME} --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
# The directories' modes are the umask's: u=rwX,go=rX makes them 755,
# and leaves the files' as the install set them.
execute_process(COMMAND ${TAR} --create --file=- --directory=${stage} --format=gnu --sort=name
                        --owner=0 --group=0 --numeric-owner --mtime=@${EPOCH} --mode=u=rwX,go=rX ${NAME}
                COMMAND ${GZIP} -9n
                OUTPUT_FILE ${OUT}/${NAME}.tar.gz.part COMMAND_ERROR_IS_FATAL ANY)
file(RENAME ${OUT}/${NAME}.tar.gz.part ${OUT}/${NAME}.tar.gz)
