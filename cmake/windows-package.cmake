# The Windows program's packages (make windows-package): a ZIP and a 64-bit
# NSIS installer, each with sumcheck.exe, SUMCHECK.TXT (the README for
# Windows users, packaging/windows/SUMCHECK.TXT) and LICENSE.txt, the text
# files with CR LF line ends, as Windows editors expect. Users unpack the
# program into the copy it checks, so no packaged name may be a manifest
# entry's, in any letter case (tests/windows/check_windows_package.sh
# holds them to the manifest).
set(SUMCHECK_PUBLISHER "the sumcheck developers")
set(SUMCHECK_DESCRIPTION "verify the files of a distribution against its built-in manifest")
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE SUMCHECK_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)

foreach(text packaging/windows/SUMCHECK.TXT packaging/windows/MAINTAIN.TXT LICENSE)
  file(READ ${PROJECT_SOURCE_DIR}/${text} content)
  string(CONFIGURE "${content}" content @ONLY)
  string(REPLACE "\r\n" "\n" content "${content}")
  string(REPLACE "\n" "\r\n" content "${content}")
  get_filename_component(name ${text} NAME)
  if(name STREQUAL "LICENSE")
    set(name LICENSE.txt)
  endif()
  file(WRITE ${PROJECT_BINARY_DIR}/package-text/${name} "${content}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${text})
endforeach()

# The version resource of sumcheck.exe (Explorer's Properties, Details): the
# project's version, its name, what it does and the licence's copyright;
# beside it the program's icon, drawn by packaging/windows/make-icon.pl, and
# its application manifest.
set(SUMCHECK_ICON ${PROJECT_BINARY_DIR}/package-text/sumcheck.ico)
set(SUMCHECK_MANIFEST ${PROJECT_BINARY_DIR}/package-text/sumcheck.exe.manifest)
execute_process(COMMAND perl ${PROJECT_SOURCE_DIR}/packaging/windows/make-icon.pl ${SUMCHECK_ICON}
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/sumcheck.exe.manifest.in ${SUMCHECK_MANIFEST} @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/make-icon.pl)
set_source_files_properties(${PROJECT_BINARY_DIR}/package-text/sumcheck.rc PROPERTIES
                            OBJECT_DEPENDS "${SUMCHECK_ICON};${SUMCHECK_MANIFEST}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/sumcheck.rc.in ${PROJECT_BINARY_DIR}/package-text/sumcheck.rc
               @ONLY)
target_sources(sumcheck PRIVATE ${PROJECT_BINARY_DIR}/package-text/sumcheck.rc)

install(TARGETS sumcheck RUNTIME DESTINATION .)
install(FILES ${PROJECT_BINARY_DIR}/package-text/SUMCHECK.TXT ${PROJECT_BINARY_DIR}/package-text/LICENSE.txt
        DESTINATION .)

set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_NAME "sumcheck")
set(CPACK_PACKAGE_VENDOR "${SUMCHECK_PUBLISHER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${SUMCHECK_DESCRIPTION}")
set(CPACK_PACKAGE_FILE_NAME "sumcheck-${PROJECT_VERSION}-windows-x64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "sumcheck")
# One uninstall entry, whatever the version: a new one replaces the old.
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "sumcheck")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_BINARY_DIR}/package-text/LICENSE.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# The installer's own script (packaging/windows/NSIS.template.in): for all
# users or the user alone, on PATH and off it again, an uninstall entry
# whose icon is the program's.
set(CPACK_MODULE_PATH ${PROJECT_SOURCE_DIR}/packaging/windows)
# Debian's default NSIS stub is 32-bit; the program and its installer are 64-bit.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_DISPLAY_NAME "sumcheck")
set(CPACK_NSIS_PACKAGE_NAME "sumcheck ${PROJECT_VERSION}")
set(CPACK_SUMCHECK_FILE_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(CPACK_SUMCHECK_COPYRIGHT "${SUMCHECK_COPYRIGHT}")
include(CPack)

# The maintainer's ZIP (make windows-package; the target maintainer_zip):
# sumcheck-manifest.exe and the program it stamps, stripped as the users'
# packages strip it, with MAINTAIN.TXT and the licence. The users' ZIP and
# installer stay as they are: users unpack the program into their copy,
# and the tool is no part of it.
set(SUMCHECK_MAINTAINER_ZIP sumcheck-maintainer-${PROJECT_VERSION}-windows-x64.zip)
set(maintainer_dir ${PROJECT_BINARY_DIR}/maintainer-zip)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${SUMCHECK_MAINTAINER_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${maintainer_dir}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${maintainer_dir}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:sumcheck> $<TARGET_FILE:sumcheck-manifest>
    ${PROJECT_BINARY_DIR}/package-text/MAINTAIN.TXT ${PROJECT_BINARY_DIR}/package-text/LICENSE.txt ${maintainer_dir}
  COMMAND ${CMAKE_STRIP} ${maintainer_dir}/sumcheck.exe ${maintainer_dir}/sumcheck-manifest.exe
  COMMAND ${CMAKE_COMMAND} -E chdir ${maintainer_dir} ${CMAKE_COMMAND} -E tar cf
    ${PROJECT_BINARY_DIR}/${SUMCHECK_MAINTAINER_ZIP} --format=zip
    sumcheck-manifest.exe sumcheck.exe MAINTAIN.TXT LICENSE.txt
  DEPENDS sumcheck sumcheck-manifest ${PROJECT_BINARY_DIR}/package-text/MAINTAIN.TXT
  VERBATIM)
add_custom_target(maintainer_zip DEPENDS ${PROJECT_BINARY_DIR}/${SUMCHECK_MAINTAINER_ZIP})
