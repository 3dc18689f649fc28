# Cross-compiling for arm64 Linux (aarch64) with Debian's cross compiler,
# against the arm64 sysroot of Debian 12's own packages (arm64/sysroot.sh):
# NUX_ARM64_SYSROOT is that folder. Programs built for arm64 run here under
# qemu-user (arm64/emulated.sh), the build's own tools too.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(NUX_ARM64_SYSROOT "" CACHE PATH "The arm64 sysroot (arm64/sysroot.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NUX_ARM64_SYSROOT)
set(CMAKE_SYSROOT ${NUX_ARM64_SYSROOT})
# The sysroot's headers keep the names they are included by (under the
# build tree's link to the sysroot, which the release trees' file prefix map
# writes as ./): by default GCC writes a system header by its real path
# instead where that is shorter, which depends on the checkout's folder.
set(CMAKE_C_FLAGS_INIT -fno-canonical-system-headers)
set(CMAKE_CXX_FLAGS_INIT -fno-canonical-system-headers)

# Headers, libraries and packages come from the sysroot only, never from
# the build machine's /usr; programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH ${NUX_ARM64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${NUX_ARM64_SYSROOT})
set(ENV{PKG_CONFIG_LIBDIR}
    ${NUX_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${NUX_ARM64_SYSROOT}/usr/share/pkgconfig)

find_program(NUX_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${NUX_QEMU_AARCH64} -L ${NUX_ARM64_SYSROOT})

# The Debian package of this build is for arm64 (cmake/Install.cmake).
set(NUX_DEBIAN_ARCH arm64)
