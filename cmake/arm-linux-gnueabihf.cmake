# Cross build for 32-bit ARM boards (armhf) with Debian's cross compiler
# (crossbuild-essential-armhf), against the board's libraries from Debian's multiarch archive (libcurl4-openssl-dev:armhf, ...).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
# Libraries are looked up in the board's multiarch directories, and pkg-config reads the board's
# .pc files, not the build machine's.
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
# The package's Architecture, and the one dpkg-shlibdeps reads the libraries of.
set(LUMENHOLLOW_DEBIAN_ARCHITECTURE armhf)
# GCC notes on every use of std::map that its argument passing changed in GCC 7.1; everything here
# is built with the one compiler, so the note says nothing.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
