# Refuses a key that a register's updater must never hold: the TEST key,
# whose secret half is published with the sources, and 32 bytes that are no
# usable Ed25519 public key (not a canonical point, of small order, or off the
# prime-order subgroup). The point is judged by libsodium, through a small
# program built and run on the build machine (fwkeycheck/fwkeycheck.c), so
# that a cross build can check it too.
#
# In a configure run:   fw_check_release_key(HEX ORIGIN TEST_PUBLIC_HEX WORK_DIR)
# From a script or test: cmake -DFW_KEY=HEX -DFW_TEST_KEY=HEX -DFW_WORK_DIR=DIR -P fwkeycheck.cmake
set(FW_KEYCHECK_SOURCE ${CMAKE_CURRENT_LIST_DIR}/fwkeycheck/fwkeycheck.c)

# Builds the checker once per work directory; fw_key_checker names it.
function(fw_build_key_checker work_dir)
    set(checker ${work_dir}/fwkeycheck)
    if(NOT EXISTS ${checker} OR ${FW_KEYCHECK_SOURCE} IS_NEWER_THAN ${checker})
        # The build machine's own compiler: a cross compiler's program would
        # not run here.
        find_program(FW_HOST_CC NAMES cc gcc clang)
        if(NOT FW_HOST_CC)
            message(FATAL_ERROR "No C compiler for the build machine (cc, gcc or clang) to check "
                                "FW_UPDATER_PUBLIC_KEY with")
        endif()
        file(MAKE_DIRECTORY ${work_dir})
        execute_process(COMMAND ${FW_HOST_CC} -O1 -o ${checker} ${FW_KEYCHECK_SOURCE} -lsodium
                        RESULT_VARIABLE built ERROR_VARIABLE build_errors)
        if(NOT built EQUAL 0)
            message(FATAL_ERROR "Cannot build the key check with ${FW_HOST_CC} (it needs the build "
                                "machine's libsodium-dev):\n${build_errors}")
        endif()
    endif()
    set(fw_key_checker ${checker} PARENT_SCOPE)
endfunction()

function(fw_check_release_key key origin test_key work_dir)
    string(TOLOWER "${key}" key)
    string(TOLOWER "${test_key}" test_key)
    if(key STREQUAL test_key)
        message(FATAL_ERROR
            "${origin} is the TEST key of tests/keys, whose secret half is published with the "
            "sources: anyone could sign firmware for a register built with it. Give a device "
            "build the public half of the release key (fw_pack keygen release.key; "
            "fw_pack pubkey release.pub).")
    endif()
    fw_build_key_checker(${work_dir})
    execute_process(COMMAND ${fw_key_checker} ${key} RESULT_VARIABLE verdict
                    OUTPUT_VARIABLE reason OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT verdict EQUAL 0)
        message(FATAL_ERROR
            "${origin} ${key} ${reason}: it is no Ed25519 public key that signatures can be checked "
            "against. Give the public half of the release key (fw_pack pubkey release.pub).")
    endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    fw_check_release_key("${FW_KEY}" "FW_UPDATER_PUBLIC_KEY" "${FW_TEST_KEY}" "${FW_WORK_DIR}")
    message(STATUS "FW_UPDATER_PUBLIC_KEY ${FW_KEY} may be built into a register")
endif()
