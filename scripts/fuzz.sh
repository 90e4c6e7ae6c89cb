#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and fuzzes the tag
# record parser for a while: scripts/fuzz.sh [seconds], 60 by default.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${root}/build-fuzz"

cmake -S "${root}" -B "${build}" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFISCAL_FUZZ=ON -DFISCAL_BUILD_TESTS=OFF -DFISCAL_BUILD_BENCH=OFF \
    -DFISCAL_SANITIZE=address,undefined
cmake --build "${build}" -j"$(nproc)" --target tagfuzz

# New inputs go to a working corpus in the build tree; the seeds in the
# repository stay as they are.
corpus="${build}/corpus/tags"
mkdir -p "${corpus}"
cd "${build}"
"${build}/bin/tagfuzz" -max_total_time="${seconds}" -print_final_stats=1 \
    "${corpus}" "${root}/fuzz/corpus/tags"
