# Finds libpng and zlib once, for the printer emulator's pictures, and offers
# them as the targets PNG::PNG and ZLIB::ZLIB.
#
# Natively CMake's own modules find them. A cross build looks for Debian's
# multiarch packages (libpng-dev:armhf, zlib1g-dev:armhf) the way
# sodium.cmake does: static archives under /usr/lib/arm-linux-gnueabihf and
# only their own headers offered, through links.
if(TARGET PNG::PNG AND TARGET ZLIB::ZLIB)
    return()
endif()

if(NOT CMAKE_CROSSCOMPILING)
    find_package(ZLIB REQUIRED GLOBAL)
    find_package(PNG REQUIRED GLOBAL)
    return()
endif()

set(png_arch_dir /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
if(NOT CMAKE_LIBRARY_ARCHITECTURE)
    set(png_arch_dir /usr/lib/arm-linux-gnueabihf)
endif()
find_library(PNG_STATIC_LIBRARY NAMES libpng16.a libpng.a PATHS ${png_arch_dir} NO_DEFAULT_PATH
             NO_CMAKE_FIND_ROOT_PATH)
find_library(ZLIB_STATIC_LIBRARY NAMES libz.a PATHS ${png_arch_dir} NO_DEFAULT_PATH
             NO_CMAKE_FIND_ROOT_PATH)
find_path(PNG_HEADER_DIR png.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_path(ZLIB_HEADER_DIR zlib.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT PNG_STATIC_LIBRARY OR NOT ZLIB_STATIC_LIBRARY OR NOT PNG_HEADER_DIR OR NOT ZLIB_HEADER_DIR)
    message(FATAL_ERROR "libpng and zlib for the target were not found "
                        "(Debian: apt-get install libpng-dev:armhf zlib1g-dev:armhf)")
endif()

set(png_include_links ${CMAKE_BINARY_DIR}/png-include)
file(MAKE_DIRECTORY ${png_include_links})
foreach(header png.h pngconf.h pnglibconf.h)
    file(CREATE_LINK ${PNG_HEADER_DIR}/${header} ${png_include_links}/${header} SYMBOLIC)
endforeach()
foreach(header zlib.h zconf.h)
    file(CREATE_LINK ${ZLIB_HEADER_DIR}/${header} ${png_include_links}/${header} SYMBOLIC)
endforeach()

add_library(ZLIB::ZLIB INTERFACE IMPORTED GLOBAL)
target_include_directories(ZLIB::ZLIB INTERFACE ${png_include_links})
target_link_libraries(ZLIB::ZLIB INTERFACE ${ZLIB_STATIC_LIBRARY})
add_library(PNG::PNG INTERFACE IMPORTED GLOBAL)
target_include_directories(PNG::PNG INTERFACE ${png_include_links})
# libpng's archive needs zlib and the maths library after it.
target_link_libraries(PNG::PNG INTERFACE ${PNG_STATIC_LIBRARY} ZLIB::ZLIB m)
message(STATUS "libpng: ${PNG_STATIC_LIBRARY}, zlib: ${ZLIB_STATIC_LIBRARY}")
