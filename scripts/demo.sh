#!/bin/sh
# A shop's day on a PC: installs what the build needs, builds, makes a fresh
# simulated board and starts the register on it, then drives it through
# fr_host as a point-of-sale program would: the serial number, the
# registration, a shift with receipts (a sale with change and a discount and
# a weighed item, a card payment, a return), cash in and out, an X-report, a
# copy of a receipt, the control tape, the Z-report, a period and a shift
# range report. Then it shows the paper piece by piece, each with what it is
# and its picture (BOARD/paper/receipt-NNNN.png), reads the counters back
# and loads a firmware image.
#
#   scripts/demo.sh [BOARD_DIR]     (default: a new directory under /tmp)
#   SKIP_INSTALL=1 scripts/demo.sh  skip installing Debian's packages
#   JOBS=2 scripts/demo.sh          build with 2 jobs (default: one per core)
#
# It ends non-zero when any command failed that should have worked.

# $login below is split into its words on purpose.
# shellcheck disable=SC2086
set -eu
cd "$(dirname "$0")/.."

if [ "${SKIP_INSTALL:-0}" != 1 ]; then
    scripts/install-deps.sh
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}" >/dev/null

bin=build/bin
board=${1:-$(mktemp -d /tmp/register-demo-XXXXXX)}
[ -d "$board" ] && [ -z "$(ls -A "$board")" ] && rmdir "$board"

"$bin/sim_board" make "$board"
"$bin/sim_board" run "$board" > "$board.log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT INT TERM

port="$board/host/ttyGS0"
for _ in $(seq 50); do [ -e "$port" ] && break; sleep 0.1; done
# The register answers its host line once its start-up, welcome receipt
# included, is over.
"$bin/fr_host" --port "$port" version >/dev/null 2>&1 || true

# The register answers a command only once its paper is printed and cut, so
# every piece of paper that is there when a step ends belongs to that step.
# $board.cuts keeps, per piece, what it is: "receipt-NNNN<tab>step".
cuts="$board.cuts"
: > "$cuts"
what="At start-up: a new board builds its internal storage, then prints its welcome receipt"
note_paper() {
    for text in "$board"/paper/receipt-*.txt; do
        [ -e "$text" ] || continue
        piece=$(basename "$text" .txt)
        grep -q "^$piece	" "$cuts" || printf '%s\t%s\n' "$piece" "$what" >> "$cuts"
    done
}
step() {
    note_paper
    what=$1
    echo "== $1"
    echo
}

failed=0
# Runs one fr_host command and shows it with its answer; the answer stays in
# $board.answer for answer_field.
host() {
    echo "\$ fr_host --port $port $*"
    if "$bin/fr_host" --port "$port" "$@" > "$board.answer" 2>&1; then
        cat "$board.answer"
    else
        status=$?
        cat "$board.answer"
        echo "(failed with exit code $status)"
        failed=$((failed + 1))
    fi
    echo
}
# The same for a command that the register must refuse.
refused() {
    echo "\$ fr_host --port $port $*"
    if "$bin/fr_host" --port "$port" "$@" > "$board.answer" 2>&1; then
        cat "$board.answer"
        echo "(this should have been refused)"
        failed=$((failed + 1))
    else
        cat "$board.answer"
        echo "(refused, as it should be)"
    fi
    echo
}
# One field of the last readable answer, e.g. answer_field documentNumber.
answer_field() {
    sed -n "s/^$1: //p" "$board.answer"
}

step "A fresh board: the register has no serial number yet, so it refuses its model data"
host version
host key
refused model

# The factory sets the serial number once, as the administrator (cashier 20;
# the password is the FISCAL_ADMIN_PASSWORD build setting, 30 unless built
# with another).
step "The factory sets the serial number, once; the register then gives its model data"
host set-serial 0012345678 --cashier 20 --password "${ADMIN_PASSWORD:-30}"
host model
host --json model
host status
host shift

step "Text printed through fr_host print, and the printer's paper sensors"
host print --center --bold --enlarged "ТЕРН-57-К"
host print "Добрый день!"
host print --right --cut "спасибо за покупку"
host printer-status

# The registration and the receipts are JSON files (or - for standard
# input); amounts are text in roubles. Every command that makes a document
# or prints a report is made in a cashier's name, $login.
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

step "Discount 1 becomes 10 %, for the bread of the first sale"
host set-discount 1 --kind percent --value 10 --name "СКИДКА 10%" $login

step "The registration as it would print, then cancelled"
host preview "$board.registration.json" $login

step "The registration: the shop's requisites and tax rates"
host register "$board.registration.json" $login
host tag 11037

# The period report at the end of the day covers the whole of this day.
day_start="$(date +%Y-%m-%d) 00:00:00"
step "The shift opens"
host open-shift $login
shift_number=$(answer_field shiftNumber)

step "Cash in: 1000.00 of change into the drawer"
host cash-in 1000 $login

step "A sale with change and a discount: 3 loaves with 10 % off and 0.350 kg of cheese, weighed; 300.00 in cash"
host receipt "$board.sale.json" $login
sale=$(answer_field documentNumber)

step "A sale paid partly by card: 100.00 in cash and 78.00 by card (answer as JSON)"
host --json receipt "$board.card.json" $login

step "A return: one loaf of bread back, paid back in cash"
host receipt "$board.return.json" $login

step "Cash out: 200.00 taken from the drawer"
host cash-out 200 $login

step "The X-report: the shift's totals so far, with the sections; the shift stays open"
host shift
host counters sections
host report x-sections $login

step "A copy of the sale's receipt, document $sale, from the archive"
host copy "$sale" $login

step "The control tape: every receipt of the shift in full, before the shift closes"
host control-tape $login

step "The shift closes: the Z-report"
host close-shift $login
day_end="$(date +%Y-%m-%d) 23:59:59"

step "A period report over the day: the Z-reports from $day_start to $day_end"
host report period "$day_start" "$day_end" $login

step "A shift range report: shifts $shift_number to $shift_number"
host report shifts "$shift_number" "$shift_number" $login

step "The counters read back: the shift, since the registration, the archive, the sections"
host shift
host counters
note_paper

echo "== The paper the printer emulator printed ($board/paper), piece by piece"
echo "   (each piece is a text and a picture at 8 dots per mm, as the printer prints it)"
echo
previous='' nth=0
# Only reads $cuts.
# shellcheck disable=SC2094
while IFS='	' read -r piece about; do
    # A step that cut more than one piece says which of them this is.
    pieces=$(awk -F '\t' -v about="$about" '$2 == about' "$cuts" | wc -l)
    if [ "$about" = "$previous" ]; then nth=$((nth + 1)); else nth=1; fi
    previous=$about
    if [ "$pieces" -gt 1 ]; then
        echo "-- $piece: $about (piece $nth of $pieces)"
    else
        echo "-- $piece: $about"
    fi
    if [ -e "$board/paper/$piece.png" ]; then
        echo "   picture: $board/paper/$piece.png"
    else
        echo "   (no picture: the printer emulator says why in $board.log)"
    fi
    cat "$board/paper/$piece.txt"
    echo
done < "$cuts"

if [ -x "$bin/fw_pack" ] && [ -x "$bin/fw_upload" ]; then
    echo "== A firmware image, signed with the TEST key, loaded into the simulated flash"
    echo
    printf 'kernel image of the demo\n' > "$board.part1"
    "$bin/fw_pack" pack --key tests/keys/test_fw_signing.key -o "$board.img" "1:$board.part1"
    "$bin/fw_pack" info "$board.img"
    "$bin/fw_upload" --port "$board/host/ttyGS1" --quiet "$board.img"
    echo "-- start of dev/mtd1: $(head -c 25 "$board/dev/mtd1")"
    echo "-- sim/reboots: $(cat "$board/sim/reboots" 2>/dev/null)"
    echo
fi

echo "== The register's own log ($board.log)"
echo
cat "$board.log"

if [ "$failed" -ne 0 ]; then
    echo
    echo "demo: $failed command(s) failed; see \"(failed with exit code\" above" >&2
    exit 1
fi
