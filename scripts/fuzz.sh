#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs them for a
# while each:
#
#   scripts/fuzz.sh [seconds] [tags|documents|updater|updatersigned|archive|hostlink|worker|requests|all]
#                                    60 seconds, all targets by default;
#                                    JOBS=N limits the build's jobs
set -euo pipefail

seconds="${1:-60}"
which="${2:-all}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${root}/build-fuzz"

case "${which}" in
    tags) targets="tags" ;;
    documents) targets="documents" ;;
    updater) targets="updater" ;;
    updatersigned) targets="updatersigned" ;;
    archive) targets="archive" ;;
    hostlink) targets="hostlink" ;;
    worker) targets="worker" ;;
    requests) targets="requests" ;;
    all) targets="tags documents updater updatersigned archive hostlink worker requests" ;;
    *) echo "usage: scripts/fuzz.sh [seconds] [tags|documents|updater|updatersigned|archive|hostlink|worker|requests|all]" >&2; exit 2 ;;
esac

cmake -S "${root}" -B "${build}" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DFISCAL_FUZZ=ON -DFISCAL_BUILD_TESTS=OFF -DFISCAL_BUILD_BENCH=OFF \
    -DFISCAL_SANITIZE=address,undefined
cmake --build "${build}" -j"${JOBS:-$(nproc)}" --target tagfuzz documentfuzz updaterfuzz updatersignedfuzz archivefuzz \
    hostlinkfuzz workerfuzz requestfuzz

# New inputs go to a working corpus in the build tree; the seeds in the
# repository stay as they are.
cd "${build}"
for name in ${targets}; do
    corpus="${build}/corpus/${name}"
    mkdir -p "${corpus}"
    echo "== ${name%s}fuzz for ${seconds} s"
    "${build}/bin/${name%s}fuzz" -max_total_time="${seconds}" -print_final_stats=1 \
        "${corpus}" "${root}/fuzz/corpus/${name}"
done
