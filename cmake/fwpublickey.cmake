# Resolves the Ed25519 public key that fw_updater checks images against
# (and that fw_pack verifies with by default) into FW_UPDATER_PUBLIC_KEY_HEX:
# 64 lower-case hex digits.
#
# A simulated build without a setting takes the TEST key pair kept under
# tests/keys; a device build must be given the release key, since an updater
# that accepts test-signed images on a register would accept anyone's: it is
# refused the test key and anything that is no usable public key
# (cmake/fwkeycheck.cmake).
set(FW_UPDATER_PUBLIC_KEY "" CACHE STRING
    "Ed25519 public key of fw_updater as 64 hex digits (fw_pack pubkey KEYFILE prints it); simulated builds default to the test key in tests/keys")

# The test key's public half, which fw_pack names as the TEST key wherever
# it meets it: FW_TEST_PUBLIC_KEY_HEX.
set(fw_test_pub ${CMAKE_SOURCE_DIR}/tests/keys/test_fw_signing.pub)
file(STRINGS ${fw_test_pub} fw_test_key_line REGEX "^ed25519-public-key [0-9a-fA-F]+$")
string(REGEX REPLACE "^ed25519-public-key " "" FW_TEST_PUBLIC_KEY_HEX "${fw_test_key_line}")
string(TOLOWER "${FW_TEST_PUBLIC_KEY_HEX}" FW_TEST_PUBLIC_KEY_HEX)

get_property(FW_UPDATER_PUBLIC_KEY_HEX GLOBAL PROPERTY FW_UPDATER_PUBLIC_KEY_HEX)
if(NOT FW_UPDATER_PUBLIC_KEY_HEX)
    set(fw_key "${FW_UPDATER_PUBLIC_KEY}")
    set(fw_key_origin "FW_UPDATER_PUBLIC_KEY")
    if(fw_key STREQUAL "")
        if(NOT FISCAL_SIM)
            message(FATAL_ERROR
                "FW_UPDATER_PUBLIC_KEY is not set. A device build (FISCAL_SIM=OFF) must be given the "
                "release signing key's public half as 64 hex digits, e.g. "
                "-DFW_UPDATER_PUBLIC_KEY=$(fw_pack pubkey release.key); the test key is never built "
                "into a device.")
        endif()
        set(fw_key "${FW_TEST_PUBLIC_KEY_HEX}")
        set(fw_key_origin "the TEST key ${fw_test_pub}")
    endif()
    if(NOT fw_key MATCHES "^[0-9a-fA-F]+$")
        message(FATAL_ERROR "${fw_key_origin} must be 64 hex digits, is '${fw_key}'")
    endif()
    string(LENGTH "${fw_key}" fw_key_length)
    if(NOT fw_key_length EQUAL 64)
        message(FATAL_ERROR "${fw_key_origin} must be 64 hex digits, has ${fw_key_length}")
    endif()
    if(NOT FISCAL_SIM)
        include(${CMAKE_CURRENT_LIST_DIR}/fwkeycheck.cmake)
        fw_check_release_key("${fw_key}" "${fw_key_origin}" "${FW_TEST_PUBLIC_KEY_HEX}"
                             ${CMAKE_BINARY_DIR}/fwkeycheck)
    endif()
    string(TOLOWER "${fw_key}" FW_UPDATER_PUBLIC_KEY_HEX)
    set_property(GLOBAL PROPERTY FW_UPDATER_PUBLIC_KEY_HEX ${FW_UPDATER_PUBLIC_KEY_HEX})
    message(STATUS "fw_updater public key (${fw_key_origin}): ${FW_UPDATER_PUBLIC_KEY_HEX}")
endif()
