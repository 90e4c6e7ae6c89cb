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
put model/bytes.h "platform/board.h" "<vector>"
put model/decimal.cpp "model/decimal.h"
put model/decimal.h
put core/frsettings.h "model/bytes.h"
put storage/cashier.h "model/bytes.h"
put serial/serialport.h "platform/uniquefd.h" "model/bytes.h"
put core/coreworker.cpp "core/coreworker.h" "serial/serialport.h" "storage/cashier.h"
put core/coreworker.h
put tools/frhost/hostclient.cpp "tools/frhost/hostclient.h" "storage/cashier.h" "serial/hostframe.h"
put tools/frhost/hostclient.h
put updater/main.cpp "updater/serialline.h"
put updater/serialline.h

if ! "$check" "$root/tree" >"$root/out" 2>&1; then
    echo "FAIL: a tree that keeps to its layers was refused:" >&2
    cat "$root/out" >&2
    failures=$((failures + 1))
fi

# Each kind of break, once.
put storage/cashier.h "model/bytes.h" "serial/serialport.h"
put model/decimal.cpp "model/decimal.h" "core/frstatus.h"
put tools/frhost/hostclient.cpp "tools/frhost/hostclient.h" "print/printerport.h"
put core/coreworker.cpp "core/coreworker.h" "tools/frhost/hostclient.h"
put core/mystery.cpp
put updater/main.cpp "updater/serialline.h" "platform/uniquefd.h"

"$check" "$root/tree" >"$root/out" 2>&1
status=$?
if [ "$status" -ne 1 ]; then
    echo "FAIL: a tree with broken layers gave exit status $status, not 1" >&2
    failures=$((failures + 1))
fi
expect "storage/cashier.h (layer 3 (records)) includes serial/serialport.h (layer 7 (devices and stores))"
expect "model/decimal.cpp (layer 2 (values)) includes core/frstatus.h (layer 4 (process-wide state))"
expect "tools/frhost/hostclient.cpp (a tool) includes print/printerport.h (layer 7 (devices and stores)): the tools may use layers 1 to 6 only"
expect "core/coreworker.cpp includes tools/frhost/hostclient.h: the firmware never includes the tools"
expect "core/mystery.cpp has no layer"
expect "updater/main.cpp includes platform/uniquefd.h: the updater shares no source with fiscal_core"
expect_not "model/bytes.h"

if [ "$failures" -gt 0 ]; then
    echo "--- the check said:" >&2
    cat "$root/out" >&2
    exit 1
fi
echo "the layer check names every break and passes a clean tree"
