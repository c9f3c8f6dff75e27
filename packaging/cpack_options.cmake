# Read by cpack once for each generator (CPACK_PROJECT_CONFIG_FILE).
#
# The Debian package takes the program's files and the two that Debian
# wants beside its docs (the install component "debian": copyright, which
# holds the licence, and changelog.gz), but not the licence as a file of its
# own (the component "licence"), which `make install` puts in the docs.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 sumcheck_build_dir)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${sumcheck_build_dir};sumcheck;Unspecified;/"
      "${sumcheck_build_dir};sumcheck;debian;/")
endif()
