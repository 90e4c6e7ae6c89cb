#!/bin/sh
# Builds everything and runs every test: the native build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the device build
# for the ARM board with its unit tests under qemu-user.
#
#   scripts/test.sh            install what is missing, then all three
#   SKIP_INSTALL=1 scripts/test.sh
set -eu
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

if [ "${SKIP_INSTALL:-0}" != 1 ]; then
    scripts/install-deps.sh
fi

# A test-only Ed25519 public key for the device build's updater; real
# devices are built with the release key.
test_pubkey_file=tests/keys/test_fw_signing.pub
cross_key_arg=""
if [ -f "$test_pubkey_file" ]; then
    cross_key_arg="-DFW_UPDATER_PUBLIC_KEY=$(tr -d ' \n' < "$test_pubkey_file")"
fi

echo "== native build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure)

echo "== sanitizer build and tests (address, undefined)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFISCAL_SANITIZE=address,undefined \
      -DFISCAL_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
(cd build-asan && ctest -j "$jobs" --output-on-failure)

echo "== device build for arm-linux-gnueabihf, unit tests under qemu"
cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo $cross_key_arg
cmake --build build-arm -j "$jobs"
(cd build-arm && ctest -j "$jobs" --output-on-failure)

echo "== all tests passed"
