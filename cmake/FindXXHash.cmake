# The xxHash library (the files' XXH3-128 digest) as the imported target
# XXHash::XXHash: its header's folder, its library, and how the program
# calls it. Two forms:
#
# - the shared or static library (Debian: libxxhash-dev). Where the library
#   has the x86-64 entry point that picks SSE2, AVX2 or AVX-512 at run time
#   (XXH3_128bits_dispatch, declared in xxh_x86dispatch.h), XXH3_128bits
#   names that entry, as xxh_x86dispatch.h itself would make it;
# - XXHash_INLINE set ON before find_package: the library's code compiled
#   into the program from its header (XXH_INLINE_ALL), nothing linked. The
#   Windows cross build takes this form. The header is portable C, so the
#   build machine's own serves when the target's root (the MinGW-w64
#   sysroot) has none; only that one header is copied into the build, so
#   that the cross compiler sees none of the build machine's other headers.
#
# Cache variables: XXHash_INCLUDE_DIR (the folder of xxhash.h) and, for the
# library, XXHash_LIBRARY; set them to use an xxHash of your own.
include(FindPackageHandleStandardArgs)

if(XXHash_INLINE)
  # The target's root first, then the build machine's usual folders.
  find_path(XXHash_INCLUDE_DIR xxhash.h PATHS /usr/include /usr/local/include CMAKE_FIND_ROOT_PATH_BOTH
            DOC "folder of xxhash.h, whose code the program compiles in")
  find_package_handle_standard_args(XXHash REQUIRED_VARS XXHash_INCLUDE_DIR
    REASON_FAILURE_MESSAGE "the Windows build compiles xxHash in from its header: install the build machine's xxhash.h (Debian: libxxhash-dev) or set XXHash_INCLUDE_DIR to the folder that holds it")
  if(XXHash_FOUND AND NOT TARGET XXHash::XXHash)
    set(copy ${CMAKE_BINARY_DIR}/xxhash)
    configure_file(${XXHash_INCLUDE_DIR}/xxhash.h ${copy}/xxhash.h COPYONLY)
    add_library(XXHash::XXHash INTERFACE IMPORTED)
    set_target_properties(XXHash::XXHash PROPERTIES
      INTERFACE_INCLUDE_DIRECTORIES ${copy}
      INTERFACE_COMPILE_DEFINITIONS XXH_INLINE_ALL)
  endif()
else()
  find_path(XXHash_INCLUDE_DIR xxhash.h DOC "folder of xxhash.h")
  find_library(XXHash_LIBRARY NAMES xxhash DOC "the xxHash library")
  find_package_handle_standard_args(XXHash REQUIRED_VARS XXHash_LIBRARY XXHash_INCLUDE_DIR
    REASON_FAILURE_MESSAGE "install xxHash's header and library (Debian: libxxhash-dev) or set XXHash_INCLUDE_DIR and XXHash_LIBRARY")
endif()

if(XXHash_FOUND AND NOT XXHash_INLINE AND NOT TARGET XXHash::XXHash)
  include(CheckCXXSourceCompiles)
  include(CMakePushCheckState)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_INCLUDES ${XXHash_INCLUDE_DIR})
  set(CMAKE_REQUIRED_LIBRARIES ${XXHash_LIBRARY})
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles([[
#include <xxh_x86dispatch.h>
int main() { return static_cast<int>(XXH3_128bits_dispatch("", 0).low64 & 1); }
]] XXHash_HAS_X86_DISPATCH)
  cmake_pop_check_state()

  add_library(XXHash::XXHash UNKNOWN IMPORTED)
  set_target_properties(XXHash::XXHash PROPERTIES
    IMPORTED_LOCATION ${XXHash_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${XXHash_INCLUDE_DIR})
  if(XXHash_HAS_X86_DISPATCH)
    set_target_properties(XXHash::XXHash PROPERTIES
      INTERFACE_COMPILE_DEFINITIONS XXH3_128bits=XXH3_128bits_dispatch)
  endif()
endif()
mark_as_advanced(XXHash_INCLUDE_DIR XXHash_LIBRARY)
