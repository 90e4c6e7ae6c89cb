#!/bin/sh
# The register at work on a PC: installs what the build needs, builds, makes
# a simulated board, starts the register on it and runs a point-of-sale
# session through fr_host, then shows what the printer printed, as text and
# as pictures (ROOT/paper/receipt-NNNN.png).
#
#   scripts/demo.sh [BOARD_DIR]     (default: a new directory under /tmp)
set -eu
cd "$(dirname "$0")/.."

if [ "${SKIP_INSTALL:-0}" != 1 ]; then
    scripts/install-deps.sh
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

bin=build/bin
board=${1:-$(mktemp -d /tmp/register-demo-XXXXXX)}
[ -d "$board" ] && [ -z "$(ls -A "$board")" ] && rmdir "$board"

"$bin/sim_board" make "$board"
"$bin/sim_board" run "$board" > "$board.log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT INT TERM

port="$board/host/ttyGS0"
for _ in $(seq 50); do [ -e "$port" ] && break; sleep 0.1; done

host() {
    echo "\$ fr_host --port $port $*"
    "$bin/fr_host" --port "$port" "$@" || echo "(exit code $?)"
    echo
}

host version
host key
host model
# The factory sets the serial number once, as the administrator (cashier 20;
# the password is the FISCAL_ADMIN_PASSWORD build setting, 30 unless built
# with another).
host set-serial 0012345678 --cashier 20 --password "${ADMIN_PASSWORD:-30}"
host model
host status
host shift
host --json model
host tag 11037
host print --center --bold --enlarged "ТЕРН-57-К"
host print "Добрый день!"
host print --right --cut "спасибо за покупку"
host printer-status

echo "== the paper the printer emulator printed ($board/paper)"
for receipt in "$board"/paper/receipt-*.txt; do
    echo "-- $(basename "$receipt")"
    cat "$receipt"
done
echo
echo "== the same receipts as pictures, 8 dots per mm as the printer prints them"
pictures=$(ls "$board"/paper/receipt-*.png 2>/dev/null || true)
if [ -n "$pictures" ]; then
    echo "$pictures"
else
    echo "(no pictures: the printer emulator says why in $board.log)"
fi
echo

if [ -x "$bin/fw_pack" ] && [ -x "$bin/fw_upload" ]; then
    echo "== a firmware image, signed with the TEST key, loaded into the simulated flash"
    printf 'kernel image of the demo\n' > "$board.part1"
    "$bin/fw_pack" pack --key tests/keys/test_fw_signing.key -o "$board.img" "1:$board.part1"
    "$bin/fw_pack" info "$board.img"
    "$bin/fw_upload" --port "$board/host/ttyGS1" --quiet "$board.img"
    echo "-- start of dev/mtd1: $(head -c 25 "$board/dev/mtd1")"
    echo "-- sim/reboots: $(cat "$board/sim/reboots" 2>/dev/null)"
    echo
fi

echo "== the register's own log ($board.log)"
cat "$board.log"
