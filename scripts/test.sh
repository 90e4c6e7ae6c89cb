#!/bin/sh
# Checks the sources, builds everything and runs every test: the layering and
# the formatting of the sources, the native build with strict warnings as
# errors, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer
# and under ThreadSanitizer, the device build for the ARM board with its
# unit tests under qemu-user, the end-to-end tests once more against the
# simulated ARM programs run by qemu-arm, and the device build itself on an
# emulated ARM board (qemu-system-arm, ctest label machine).
#
#   scripts/test.sh            install what is missing, then all of it
#   SKIP_INSTALL=1 scripts/test.sh
#   JOBS=2 scripts/test.sh     build and test with 2 jobs (default: one per core)
set -eu
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

if [ "${SKIP_INSTALL:-0}" != 1 ]; then
    scripts/install-deps.sh
fi

echo "== layering of the sources"
scripts/check-layers.sh

echo "== formatting of the sources (clang-format-14)"
find platform codec records state bookkeeping documents devices stores workers core updater tools tests bench fuzz \
     -type f \( -name '*.h' -o -name '*.cpp' \) -print0 |
    xargs -0 clang-format-14 --dry-run -Werror

echo "== native build (strict warnings as errors) and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFISCAL_STRICT_WARNINGS=ON
cmake --build build -j "$jobs"
# The machine tests need the device build: they run at the end.
(cd build && ctest -j "$jobs" -LE machine --output-on-failure)

echo "== sanitizer build and tests (address, undefined)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DFISCAL_SANITIZE=address,undefined \
      -DFISCAL_BUILD_BENCH=OFF
cmake --build build-asan -j "$jobs"
# The soaks (ctest label soak) run in the native build: under the sanitizers
# they would take many times CI's budget for the same number of kills.
# The browser test (label browser) runs once, in the native build: the
# browser is not built with the sanitizers, and the service's own code is
# covered by the end-to-end tests here.
(cd build-asan && ctest -j "$jobs" -LE "soak|browser|machine" --output-on-failure)

echo "== sanitizer build and tests (thread)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFISCAL_SANITIZE=thread \
      -DFISCAL_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs"
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 ${TSAN_OPTIONS:-}" ctest -j "$jobs" -LE "soak|browser|machine" --output-on-failure)

echo "== device build for arm-linux-gnueabihf, unit tests under qemu"
# A device build refuses the test key, and no release key is ever here: the
# build gets a key pair made for this run, whose secret half goes with it.
run_keys=$(mktemp -d)
trap 'rm -rf "$run_keys"' EXIT
build/bin/fw_pack keygen "$run_keys/run.key" >/dev/null
run_pubkey=$(build/bin/fw_pack pubkey "$run_keys/run.pub")
# Strict warnings here too: a narrowing that is harmless where size_t and long
# have 64 bits is a fault on the board's 32.
cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_UPDATER_PUBLIC_KEY="$run_pubkey" \
      -DFISCAL_STRICT_WARNINGS=ON
cmake --build build-arm -j "$jobs"
(cd build-arm && ctest -j "$jobs" --output-on-failure)

echo "== simulated build for arm-linux-gnueabihf, end-to-end tests under qemu-arm"
# The 32-bit programs on the simulated board, driven by the native end-to-end
# tests: only what those tests start is built. There is no binfmt entry for
# ARM, so the tests start the programs through qemu-arm themselves.
cmake -S . -B build-arm-sim -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFISCAL_SIM=ON -DFISCAL_BUILD_TESTS=OFF \
      -DFISCAL_STRICT_WARNINGS=ON
cmake --build build-arm-sim -j "$jobs" --target fiscal_core fw_updater
(cd build && FISCAL_E2E_BIN_DIR="$(cd ../build-arm-sim/bin && pwd)" \
     FISCAL_E2E_EMULATOR="qemu-arm -L /usr/arm-linux-gnueabihf" \
     ctest -j "$jobs" -L e2e --output-on-failure)

echo "== device build on an emulated ARM board (qemu-system-arm), label machine"
# The device build from build-arm, with the run key its updater was built
# for, boots under Debian's kernel; the Debian parts come from the shared
# cache, fetched once.
scripts/fetch-machine-parts.sh
machine_start=$(date +%s)
(cd build && FISCAL_MACHINE_BIN_DIR="$(cd ../build-arm/bin && pwd)" \
     FISCAL_MACHINE_KEY="$run_keys/run.key" \
     ctest -j "$jobs" -L machine --output-on-failure)
echo "machine tests: $(( $(date +%s) - machine_start )) s"

echo "== all tests passed"
