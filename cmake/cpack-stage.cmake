# Run by cpack between the install into its staging directory and the
# package (CPACK_PRE_BUILD_SCRIPTS). The directories an install makes have
# the modes the umask leaves, which the package would keep: a package's
# directories are 755 whatever the umask it is built under. Its files keep
# the modes the install gave them.
file(CHMOD_RECURSE ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
