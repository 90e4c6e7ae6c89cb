#!/bin/bash
# The layer check on small trees: it must name each include that breaks the
# layering (file, include and both layers) and pass a tree that keeps to it.
#
#   tests/scripts/checklayerstest.sh PATH_TO_check-layers.sh
set -u
check=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

failures=0
expect() {
    if ! grep -qF -- "$1" "$root/out"; then
        echo "FAIL: the check's output lacks: $1" >&2
        failures=$((failures + 1))
    fi
}
expect_not() {
    if grep -qF -- "$1" "$root/out"; then
        echo "FAIL: the check's output has: $1" >&2
        failures=$((failures + 1))
    fi
}
put() {  # put FILE [INCLUDED...]
    local file=$1
    shift
    mkdir -p "$root/tree/$(dirname "$file")"
    : >"$root/tree/$file"
    for included in "$@"; do
        echo "#include \"$included\"" >>"$root/tree/$file"
    done
}

# A tree that keeps to its layers.
put platform/board.h
put codec/bytes.h "platform/board.h" "<vector>"
put codec/decimal.cpp "codec/decimal.h"
put codec/decimal.h
put state/frsettings.h "codec/bytes.h"
put records/cashier.h "codec/bytes.h"
put devices/serialport.h "platform/uniquefd.h" "codec/bytes.h"
put core/coreworker.cpp "core/coreworker.h" "devices/serialport.h" "records/cashier.h"
put core/coreworker.h
put tools/frhost/hostclient.cpp "tools/frhost/hostclient.h" "records/cashier.h" "codec/hostframe.h"
put tools/frhost/hostclient.h
put updater/main.cpp "updater/serialline.h"
put updater/serialline.h
put core/main.cpp "platform/sim/simulatedboard.h"
put updater/sim/simulatedboard.cpp "updater/updaterboard.h"

if ! "$check" "$root/tree" >"$root/out" 2>&1; then
    echo "FAIL: a tree that keeps to its layers was refused:" >&2
    cat "$root/out" >&2
    failures=$((failures + 1))
fi

# Each kind of break, once.
put records/cashier.h "codec/bytes.h" "devices/serialport.h"
put codec/decimal.cpp "codec/decimal.h" "state/frstatus.h"
put tools/frhost/hostclient.cpp "tools/frhost/hostclient.h" "devices/printerport.h"
put core/coreworker.cpp "core/coreworker.h" "tools/frhost/hostclient.h"
put misc/mystery.cpp
put stores/sdarchive.cpp "platform/sim/simulatedboard.h"
put updater/serialline.cpp "updater/sim/simulatedboard.h"
put updater/main.cpp "updater/serialline.h" "platform/uniquefd.h"

"$check" "$root/tree" >"$root/out" 2>&1
status=$?
if [ "$status" -ne 1 ]; then
    echo "FAIL: a tree with broken layers gave exit status $status, not 1" >&2
    failures=$((failures + 1))
fi
expect "records/cashier.h (layer 3 (records)) includes devices/serialport.h (layer 7 (devices and stores))"
expect "codec/decimal.cpp (layer 2 (values)) includes state/frstatus.h (layer 4 (process-wide state))"
expect "tools/frhost/hostclient.cpp (a tool) includes devices/printerport.h (layer 7 (devices and stores)): the tools may use layers 1 to 6 only"
expect "core/coreworker.cpp includes tools/frhost/hostclient.h: the firmware never includes the tools"
expect "misc/mystery.cpp has no layer"
expect "stores/sdarchive.cpp includes platform/sim/simulatedboard.h: only the entry point of a simulated build includes the simulated board"
expect "updater/serialline.cpp includes updater/sim/simulatedboard.h: only the updater's entry point includes its simulated board"
expect "updater/main.cpp includes platform/uniquefd.h: the updater shares no source with fiscal_core"
expect_not "codec/bytes.h"

if [ "$failures" -gt 0 ]; then
    echo "--- the check said:" >&2
    cat "$root/out" >&2
    exit 1
fi
echo "the layer check names every break and passes a clean tree"
