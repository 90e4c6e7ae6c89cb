# Offers CLI11, the header-only command-line parser of the tools (Debian
# libcli11-dev), as the target CLI11::CLI11 once.
#
# A cross build must not search the build machine's /usr/include for the
# target's C library headers, so only CLI11's own headers are offered there,
# through a link, as for libsodium.
if(TARGET CLI11::CLI11)
    return()
endif()

find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp)
if(NOT CLI11_INCLUDE_DIR)
    find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
endif()
if(NOT CLI11_INCLUDE_DIR)
    message(FATAL_ERROR "CLI11 was not found (Debian: apt-get install libcli11-dev)")
endif()

add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
if(CMAKE_CROSSCOMPILING)
    set(cli11_include_links ${CMAKE_BINARY_DIR}/cli11-include)
    file(MAKE_DIRECTORY ${cli11_include_links})
    file(CREATE_LINK ${CLI11_INCLUDE_DIR}/CLI ${cli11_include_links}/CLI SYMBOLIC)
    target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${cli11_include_links})
else()
    target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${CLI11_INCLUDE_DIR})
endif()
