#!/usr/bin/env bash
# The long runs of the fault tests, beyond what CI gives them: the kill soak,
# the line noise soak and the power cut at every write, in build-soak/.
#
#   scripts/soak.sh [kills] [noise-bytes] [boards]
#                   10000 kills, 1000000 bytes of noise, 16 boards by default
#
# MACHINE_CUTS=N adds N power cuts of the device build on the emulated board
# (qemu-system-arm), built in build-soak-arm with a run key of its own.
#
# FISCAL_KEY_ROUNDS=N (400) sets the kills of the register and of fr_host
# serve under keyed receipts.
#
# Each soak prints its seed; FISCAL_SOAK_SEED=N, FISCAL_NOISE_SEED=N,
# FISCAL_KEY_SEED=N or FISCAL_MACHINE_SEED=N in the environment replays a
# run.
set -euo pipefail

kills="${1:-10000}"
noise="${2:-1000000}"
boards="${3:-16}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${root}/build-soak"

cmake -S "${root}" -B "${build}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFISCAL_BUILD_BENCH=OFF
cmake --build "${build}" -j"${JOBS:-2}" --target e2e_soak_tests unit_core fiscal_core fr_host sim_board \
    fw_pack machine_tests

# Bounded however the machine keeps up: four seconds a kill per board, at
# least ten minutes.
seconds=$(( kills * 4 / boards ))
if [ "${seconds}" -lt 600 ]; then seconds=600; fi

FISCAL_SOAK_KILLS="${kills}" FISCAL_SOAK_BOARDS="${boards}" FISCAL_SOAK_SECONDS="${seconds}" \
    "${build}/bin/e2e_soak_tests" --gtest_filter='KillSoak.*'
FISCAL_KEY_ROUNDS="${FISCAL_KEY_ROUNDS:-400}" "${build}/bin/e2e_soak_tests" \
    --gtest_filter='KeyedKillSoak.*'
FISCAL_NOISE_BYTES="${noise}" "${build}/bin/e2e_soak_tests" --gtest_filter='LineNoise*'
"${build}/bin/e2e_soak_tests" --gtest_filter='Stores/PowerCutAtEveryWrite.*'
"${build}/bin/unit_core" --gtest_filter='PowerCutTest.*'

machine_cuts="${MACHINE_CUTS:-0}"
if [ "${machine_cuts}" -gt 0 ]; then
    keys=$(mktemp -d)
    trap 'rm -rf "${keys}"' EXIT
    "${build}/bin/fw_pack" keygen "${keys}/run.key" >/dev/null
    pubkey=$("${build}/bin/fw_pack" pubkey "${keys}/run.pub")
    cmake -S "${root}" -B "${build}-arm" -DCMAKE_TOOLCHAIN_FILE="${root}/cmake/arm-linux-gnueabihf.cmake" \
          -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_UPDATER_PUBLIC_KEY="${pubkey}" -DFISCAL_BUILD_TESTS=OFF
    cmake --build "${build}-arm" -j"${JOBS:-2}" --target fiscal_core fw_updater board_clock
    "${root}/scripts/fetch-machine-parts.sh"
    FISCAL_MACHINE_CUTS="${machine_cuts}" FISCAL_MACHINE_BIN_DIR="${build}-arm/bin" \
        FISCAL_MACHINE_KEY="${keys}/run.key" \
        "${build}/bin/machine_tests" --gtest_filter='PowerCutOnMachine.*'
fi
