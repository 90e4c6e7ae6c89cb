# Finds libsodium once and offers it as the target Sodium::sodium.
#
# Natively pkg-config knows where it is. A cross build asks find_library and
# find_path instead: Debian's multiarch package (libsodium-dev:armhf) puts the
# library under /usr/lib/arm-linux-gnueabihf and the header under /usr/include,
# which a toolchain's find root may hide, so those are searched as a fallback.
if(TARGET Sodium::sodium)
    return()
endif()

if(NOT CMAKE_CROSSCOMPILING)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
    add_library(Sodium::sodium ALIAS PkgConfig::SODIUM)
    return()
endif()

set(sodium_arch_dir /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
if(NOT CMAKE_LIBRARY_ARCHITECTURE)
    set(sodium_arch_dir /usr/lib/arm-linux-gnueabihf)
endif()
# The device programs are linked statically, so the archive comes first.
find_library(SODIUM_LIBRARY NAMES libsodium.a sodium)
if(NOT SODIUM_LIBRARY)
    find_library(SODIUM_LIBRARY NAMES libsodium.a sodium PATHS ${sodium_arch_dir} NO_DEFAULT_PATH
                 NO_CMAKE_FIND_ROOT_PATH)
endif()
find_path(SODIUM_INCLUDE_DIR sodium.h)
if(NOT SODIUM_INCLUDE_DIR)
    find_path(SODIUM_INCLUDE_DIR sodium.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()
if(NOT SODIUM_LIBRARY OR NOT SODIUM_INCLUDE_DIR)
    message(FATAL_ERROR "libsodium for the target was not found (Debian: apt-get install libsodium-dev:armhf)")
endif()

# The build machine's /usr/include must not be searched for the target's C
# library headers, so only libsodium's own headers are offered, through links.
set(sodium_include_links ${CMAKE_BINARY_DIR}/sodium-include)
file(MAKE_DIRECTORY ${sodium_include_links})
file(CREATE_LINK ${SODIUM_INCLUDE_DIR}/sodium.h ${sodium_include_links}/sodium.h SYMBOLIC)
file(CREATE_LINK ${SODIUM_INCLUDE_DIR}/sodium ${sodium_include_links}/sodium SYMBOLIC)

add_library(Sodium::sodium INTERFACE IMPORTED GLOBAL)
target_include_directories(Sodium::sodium INTERFACE ${sodium_include_links})
target_link_libraries(Sodium::sodium INTERFACE ${SODIUM_LIBRARY})
message(STATUS "libsodium: ${SODIUM_LIBRARY}")
