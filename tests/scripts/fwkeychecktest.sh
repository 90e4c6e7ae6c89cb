#!/bin/bash
# The device build's key check: the TEST key and 32 bytes that are no usable
# Ed25519 public key are refused with the reason, a freshly made key passes;
# and a real device configure refuses the test key and takes a fresh one.
#
#   tests/scripts/fwkeychecktest.sh CMAKE SOURCE_DIR FW_PACK
set -u
cmake=$1
source=$2
fw_pack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

test_key=$("$fw_pack" pubkey "$source/tests/keys/test_fw_signing.pub")
"$fw_pack" keygen "$work/run.key" >/dev/null || exit 1
fresh_key=$("$fw_pack" pubkey "$work/run.key")

failures=0
# check KEY EXPECTED_EXIT TEXT: the check's exit (0 or not) and a part of its output.
check() {
    local key=$1 expected=$2 text=$3
    "$cmake" -DFW_KEY="$key" -DFW_TEST_KEY="$test_key" -DFW_WORK_DIR="$work/check" \
        -P "$source/cmake/fwkeycheck.cmake" >"$work/out" 2>&1
    local status=$?
    if { [ "$expected" = 0 ] && [ $status -ne 0 ]; } || { [ "$expected" != 0 ] && [ $status -eq 0 ]; }; then
        echo "FAIL: key $key: exit $status, expected $expected" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
    fi
    # CMake folds its messages: compare with the line breaks taken out.
    if ! tr -s ' \n' ' ' <"$work/out" | grep -qF -- "$text"; then
        echo "FAIL: key $key: the output lacks: $text" >&2
        cat "$work/out" >&2
        failures=$((failures + 1))
    fi
}

check "$test_key" 1 "is the TEST key"
check "$(echo "$test_key" | tr a-f A-F)" 1 "is the TEST key"
# y = 2^255 - 1 and y = p: encodings of points that have a shorter one.
check ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f 1 "is not a canonical point encoding"
check edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f 1 "is not a canonical point encoding"
# The identity, the point of order 2 (y = -1) and one of order 4 (y = 0).
check 0100000000000000000000000000000000000000000000000000000000000000 1 "is a point of small order"
check ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f 1 "is a point of small order"
check 0000000000000000000000000000000000000000000000000000000000000000 1 "is a point of small order"
check 0200000000000000000000000000000000000000000000000000000000000000 1 "is not a point on the curve"
check 0300000000000000000000000000000000000000000000000000000000000000 1 "is not in the prime-order subgroup"
check "$fresh_key" 0 "may be built into a register"

# The real thing: a device build (FISCAL_SIM=OFF) configured with each key.
configure() {
    rm -rf "$work/build"
    "$cmake" -S "$source" -B "$work/build" -DFISCAL_SIM=OFF -DFISCAL_BUILD_TESTS=OFF \
        -DFISCAL_BUILD_BENCH=OFF -DFW_UPDATER_PUBLIC_KEY="$1" >"$work/out" 2>&1
}
if configure "$test_key"; then
    echo "FAIL: a device build configured with the test key" >&2
    failures=$((failures + 1))
elif ! tr -s ' \n' ' ' <"$work/out" | grep -qF "is the TEST key"; then
    echo "FAIL: the device build's refusal does not say it is the test key" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
fi
if ! configure "$fresh_key"; then
    echo "FAIL: a device build refused a freshly made key" >&2
    cat "$work/out" >&2
    failures=$((failures + 1))
fi

if [ $failures -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "key check: all cases passed"
