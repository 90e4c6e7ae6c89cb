#!/bin/sh
# The register at work on a PC: installs what the build needs, builds, makes
# a simulated board, starts the register on it and runs a point-of-sale
# session through fr_host (the serial number, printing, a registration, a
# shift with receipts, cash in and out and its Z-report), then shows what the
# printer printed, as text and as pictures (ROOT/paper/receipt-NNNN.png).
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

# A shop's day: registration, a shift with receipts, cash in and out, the
# Z-report. Receipts and the registration are JSON files (or - for standard
# input); amounts are text in roubles.
login="--cashier 20 --password ${ADMIN_PASSWORD:-30}"
cat > "$board.registration.json" <<'JSON'
{
  "inn": "7701234567",
  "regNumber": "0000000001012345",
  "userName": "ООО Ромашка",
  "settlementPlace": "Магазин у дома",
  "settlementAddress": "Москва, ул. Летняя, 1",
  "taxRates": [
    {"number": 1, "method": 1, "rate": "20.00", "name": "НДС 20%"},
    {"number": 2, "method": 0, "rate": "0", "name": "БЕЗ НДС"}
  ]
}
JSON
cat > "$board.sale.json" <<'JSON'
{
  "operation": "sale",
  "items": [
    {"name": "Хлеб", "price": "45.90", "quantity": 3, "section": 1, "taxRate": 1,
     "discount": 1},
    {"name": "Сыр", "price": "450.00", "quantity": "0.350", "unit": "кг", "section": 2,
     "taxRate": 2}
  ],
  "payments": {"cash": "300.00"}
}
JSON
cat > "$board.card.json" <<'JSON'
{
  "items": [{"name": "Молоко", "price": "89.00", "quantity": 2, "section": 2, "taxRate": 1}],
  "payments": {"cash": "100.00", "card": "78.00"}
}
JSON
cat > "$board.return.json" <<'JSON'
{
  "operation": "sale-return",
  "items": [{"name": "Хлеб", "price": "45.90", "quantity": 1, "section": 1, "taxRate": 1}],
  "payments": {"cash": "45.90"}
}
JSON
# $login is split into its four words on purpose.
host set-discount 1 --kind percent --value 10 --name "СКИДКА 10%" $login
host preview "$board.registration.json" $login
host register "$board.registration.json" $login
host open-shift $login
host cash-in 1000 $login
host receipt "$board.sale.json" $login
host --json receipt "$board.card.json" $login
host receipt "$board.return.json" $login
host cash-out 200 $login
host shift
host counters sections
host close-shift $login
host --json counters shift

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
