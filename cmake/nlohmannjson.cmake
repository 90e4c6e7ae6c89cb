# Finds nlohmann-json (Debian nlohmann-json3-dev), which the tools use to
# read the JSON a host describes documents in; fiscal_core never uses it.
# It is one header tree. A cross build offers only that tree, through a
# link, so that the build machine's /usr/include is not searched for the
# target's headers.
if(TARGET nlohmann_json::nlohmann_json)
    return()
endif()

if(NOT CMAKE_CROSSCOMPILING)
    find_package(nlohmann_json 3.10 REQUIRED GLOBAL)
    return()
endif()

find_path(NLOHMANN_JSON_HEADER_DIR nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT NLOHMANN_JSON_HEADER_DIR)
    message(FATAL_ERROR "nlohmann-json was not found (Debian: apt-get install nlohmann-json3-dev)")
endif()
set(json_include_links ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${json_include_links})
file(CREATE_LINK ${NLOHMANN_JSON_HEADER_DIR}/nlohmann ${json_include_links}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${json_include_links})
