# fiscal_layer(<target> [BELOW <library>...])
#
# One layer of the firmware: a static library of the .cpp files in the
# calling folder (an entry point main.cpp stays out), linking only the
# libraries of the layers below it, so that a call upward does not link.
function(fiscal_layer target)
    cmake_parse_arguments(layer "" "" "BELOW" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${layer_BELOW})
endfunction()
