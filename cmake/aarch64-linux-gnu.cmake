# Cross build for 64-bit ARM Linux with Debian's crossbuild-essential-arm64.
# The arm64 libraries and their headers come through multiarch
# (dpkg --add-architecture arm64; libncurses-dev:arm64 and the others that
# .ci/install-deps arm64 installs): the libraries in /usr/lib/aarch64-linux-gnu,
# the headers in /usr/include as for the build machine. The programs and
# tests run under qemu-user (tests/arm64/qemu-run).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The build machine's own libraries are never the target's.
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/arm64/qemu-run)
