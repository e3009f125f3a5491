# Cross build for 64-bit ARM boards (arm64) with Debian's cross compiler
# (crossbuild-essential-arm64), against the board's libraries from Debian's multiarch archive (libcurl4-openssl-dev:arm64, ...).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Libraries are looked up in the board's multiarch directories, and pkg-config reads the board's
# .pc files, not the build machine's.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# The package's Architecture, and the one dpkg-shlibdeps reads the libraries of.
set(LUMENHOLLOW_DEBIAN_ARCHITECTURE arm64)
