# The Linux program's install rules and its Debian package.
#
# make install PREFIX=...: the program, the maintainer's tool
# (sumcheck-manifest), their man pages, README and licence.
# The man page and Debian's changelog are installed gzipped, as man and
# Debian read them (gzip -9n: the same bytes on every build).
include(GNUInstallDirs)
set(SUMCHECK_MAINTAINER "sumcheck developers <developers@sumcheck.example>" CACHE STRING
    "the package's maintainer: a name and a mail address")
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/man/sumcheck.1 ${PROJECT_BINARY_DIR}/packaging/sumcheck.1 COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/man/sumcheck-manifest.1 ${PROJECT_BINARY_DIR}/packaging/sumcheck-manifest.1
               COPYONLY)
foreach(doc sumcheck.1 sumcheck-manifest.1 changelog)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${doc}.gz
    COMMAND ${GZIP_PROGRAM} -9nkf ${PROJECT_BINARY_DIR}/packaging/${doc}
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/${doc} VERBATIM)
  list(APPEND SUMCHECK_GZIPPED_DOCS ${PROJECT_BINARY_DIR}/packaging/${doc}.gz)
endforeach()
add_custom_target(sumcheck_gzipped_docs ALL DEPENDS ${SUMCHECK_GZIPPED_DOCS})

install(TARGETS sumcheck sumcheck-manifest RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # A stripped install (the package's) drops the compilers' notes as well.
  foreach(program sumcheck sumcheck-manifest)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\" COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  endforeach()
endif()
install(FILES ${PROJECT_BINARY_DIR}/packaging/sumcheck.1.gz ${PROJECT_BINARY_DIR}/packaging/sumcheck-manifest.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT licence)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

# make package: a Debian package whose dependencies come from the binary;
# packaging/cpack_options.cmake picks its files. The project has no home
# page, so the package names none.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "sumcheck")
set(CPACK_PACKAGE_CONTACT "${SUMCHECK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "verify the files of a distribution against its built-in manifest")
set(CPACK_PACKAGE_DESCRIPTION "sumcheck checks that the files of a software distribution arrived intact
after they were copied or downloaded. It carries a manifest of the
distribution's 21 files; for each file, looked for in the current
directory, it measures the length and three byte sums and judges them
under the entry's check mode, then prints one line for every file that is
missing, damaged or of the wrong length, and a verdict.
A hidden mode for the distribution's maintainer shows the sums as a table
and prints it. The maintainer's tool, sumcheck-manifest, makes a verifier
of the same kind for any release in one command: a copy of the program
that carries that release's manifest.")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cpack_options.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A cross build's package is for the processor it was built for (CPack
# would name the build machine's), in Debian's name for it.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcups is loaded only to print through the spooler, so the binary does not
# name it: the package recommends it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libcups2")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "sumcheck")
set(CPACK_STRIP_FILES ON)
include(CPack)
