# The Windows program's packages (make windows-package): a ZIP and a 64-bit
# NSIS installer, each with sumcheck.exe, README.txt and LICENSE.txt (the
# text files with CR LF line ends, as Windows editors expect).
foreach(text README.md LICENSE)
  file(READ ${PROJECT_SOURCE_DIR}/${text} content)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  get_filename_component(stem ${text} NAME_WE)
  file(WRITE ${PROJECT_BINARY_DIR}/package-text/${stem}.txt "${content}")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE)

# The version resource of sumcheck.exe (Explorer's Properties, Details): the
# project's version, its name, what it does and the licence's copyright.
set(SUMCHECK_PUBLISHER "the sumcheck developers")
set(SUMCHECK_DESCRIPTION "verify the files of a distribution against its built-in manifest")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE SUMCHECK_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/sumcheck.rc.in ${PROJECT_BINARY_DIR}/package-text/sumcheck.rc
               @ONLY)
target_sources(sumcheck PRIVATE ${PROJECT_BINARY_DIR}/package-text/sumcheck.rc)

install(TARGETS sumcheck RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/package-text/README.txt ${PROJECT_BINARY_DIR}/package-text/LICENSE.txt
        DESTINATION .)

set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_NAME "sumcheck")
set(CPACK_PACKAGE_VENDOR "the sumcheck developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "verify the files of a distribution against its built-in manifest")
set(CPACK_PACKAGE_FILE_NAME "sumcheck-${PROJECT_VERSION}-windows-x64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "sumcheck")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_BINARY_DIR}/package-text/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Debian's default NSIS stub is 32-bit; the program and its installer are 64-bit.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "sumcheck")
set(CPACK_NSIS_PACKAGE_NAME "sumcheck ${PROJECT_VERSION}")
include(CPack)
