# ncurses' terminfo layer (setupterm, tigetstr, tiparm, tputs: libtinfo, or
# libncurses where it is not split off) and its term.h, as the imported
# target Tinfo::Tinfo. Debian: libncurses-dev.
#
# Cache variables: Tinfo_LIBRARY and Tinfo_INCLUDE_DIR (the folder of
# term.h); set them to use a terminfo library of your own.
include(FindPackageHandleStandardArgs)

find_library(Tinfo_LIBRARY NAMES tinfo ncurses DOC "the terminfo library")
find_path(Tinfo_INCLUDE_DIR term.h PATH_SUFFIXES ncurses DOC "folder of term.h")
find_package_handle_standard_args(Tinfo REQUIRED_VARS Tinfo_LIBRARY Tinfo_INCLUDE_DIR
  REASON_FAILURE_MESSAGE "install ncurses' terminfo library and term.h (Debian: libncurses-dev) or set Tinfo_LIBRARY and Tinfo_INCLUDE_DIR")
if(Tinfo_FOUND AND NOT TARGET Tinfo::Tinfo)
  add_library(Tinfo::Tinfo UNKNOWN IMPORTED)
  set_target_properties(Tinfo::Tinfo PROPERTIES
    IMPORTED_LOCATION ${Tinfo_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${Tinfo_INCLUDE_DIR})
endif()
mark_as_advanced(Tinfo_LIBRARY Tinfo_INCLUDE_DIR)
