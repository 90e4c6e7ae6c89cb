#!/bin/bash
# Checks the layering of the firmware's sources: a file may include files of
# its own layer and of the layers below it, never above. Layers are by file,
# not by folder, so every firmware file is named in the table below (files
# still to come are listed already). The tools may include layers 1 to 6 and
# one another; the updater includes only its own files.
#
#   scripts/check-layers.sh [ROOT]   checks the tree at ROOT (default: this
#                                    one); exits 1 and names every offending
#                                    include
set -eu
cd "${1:-$(dirname "$0")/..}"

# Path pattern (of a file without its .h/.cpp/.h.in ending) and its layer;
# the first pattern that matches wins.
layer_table='
platform/*                      1
model/bytes                     2
model/crc                       2
model/decimal                   2
model/tagrecord                 2
model/taglist                   2
model/tags                      2
model/cp866                     2
model/documenttype              2
serial/hostframe                2
core/statuscode                 2
core/commandcode                2
storage/modeldata               3
storage/regdata                 3
storage/taxrate                 3
storage/cashier                 3
storage/section                 3
storage/discount                3
storage/docdescriptor           3
storage/counterblock            3
storage/countersummary          3
storage/sectiontotals           3
storage/fixedtext               3
storage/archivelayout           3
model/documentenvironment       3
model/taxraterecord             3
core/frstatus                   4
core/frsettings                 4
core/printersettings            4
core/processingqueue            4
core/coretransaction            4
storage/eepromdataholder        4
print/printstyle                4
print/printdocument             4
workers/counters                5
workers/printtext               5
model/receiptitem               6
model/basedocument              6
model/baseworkdocument          6
model/receiptdoc                6
model/cashctrldocument          6
model/closecycledoc             6
model/cycleopendocument         6
model/fiscalizationdocument     6
model/archiveclosedoc           6
model/documentfactory           6
serial/serialport               7
serial/hostlink                 7
print/printerport               7
storage/tablefile               7
storage/cashiertable            7
storage/sectiontable            7
storage/discounttable           7
storage/eepromstore             7
storage/internalstorage         7
storage/sdarchive               7
core/baseworker                 8
workers/documentsworker         8
workers/opendocumentslot        8
workers/reportsworker           8
core/coreworker                 9
core/dispatchtable              9
core/configworker               9
core/startup                    9
core/main                       9
'

# Includes allowed although they break the layering, as "file included"
# pairs, each with the reason it stands; none today.
known_exceptions='
'

readonly kToolsTop=6
readonly layer_names=(
    "" "the board seam" "values" "records" "process-wide state" "counters and print text"
    "documents" "devices and stores" "workers" "the top of core/"
)

# The layer of a tree path, or nothing when the table does not know it.
layer_of() {
    local stem=$1 pattern layer
    stem=${stem%.in}
    stem=${stem%.cpp}
    stem=${stem%.h}
    while read -r pattern layer; do
        [ -n "$pattern" ] || continue
        # shellcheck disable=SC2053  # the pattern is a glob on purpose
        if [[ $stem == $pattern ]]; then
            echo "$layer"
            return
        fi
    done <<<"$layer_table"
}

describe() {
    echo "layer $1 (${layer_names[$1]})"
}

is_known_exception() {
    grep -qxF "$1 $2" <<<"$known_exceptions"
}

failures=0
fail() {
    echo "check-layers: $*" >&2
    failures=$((failures + 1))
}

# The quoted includes of one file that name a folder of this tree.
includes_of() {
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$1" |
        grep -E '^(core|serial|model|workers|storage|print|platform|tools|updater)/' || true
}

check_firmware_file() {
    local file=$1 own included theirs
    own=$(layer_of "$file")
    if [ -z "$own" ]; then
        fail "$file has no layer: give it one in scripts/check-layers.sh as ARCHITECTURE.md places it"
        return
    fi
    for included in $(includes_of "$file"); do
        case $included in
        tools/* | updater/*)
            fail "$file includes $included: the firmware never includes the tools or the updater"
            continue
            ;;
        esac
        theirs=$(layer_of "$included")
        if [ -z "$theirs" ]; then
            fail "$file includes $included, which has no layer"
        elif [ "$theirs" -gt "$own" ] && ! is_known_exception "$file" "$included"; then
            fail "$file ($(describe "$own")) includes $included ($(describe "$theirs")):" \
                "a file may include only its own layer and those below it"
        fi
    done
}

check_tool_file() {
    local file=$1 included theirs
    for included in $(includes_of "$file"); do
        case $included in
        tools/*) continue ;;
        updater/*)
            fail "$file includes $included: the tools never include the updater"
            continue
            ;;
        esac
        theirs=$(layer_of "$included")
        if [ -z "$theirs" ]; then
            fail "$file includes $included, which has no layer"
        elif [ "$theirs" -gt "$kToolsTop" ]; then
            fail "$file (a tool) includes $included ($(describe "$theirs")):" \
                "the tools may use layers 1 to $kToolsTop only"
        fi
    done
}

check_updater_file() {
    local file=$1 included
    for included in $(includes_of "$file"); do
        case $included in
        updater/*) ;;
        *) fail "$file includes $included: the updater shares no source with fiscal_core" ;;
        esac
    done
}

sources() {
    find "$@" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) 2>/dev/null | sort
}

for file in $(sources core serial model workers storage print platform); do
    check_firmware_file "$file"
done
for file in $(sources tools); do
    check_tool_file "$file"
done
for file in $(sources updater); do
    check_updater_file "$file"
done

if [ "$failures" -gt 0 ]; then
    echo "check-layers: $failures include(s) break the layering of ARCHITECTURE.md" >&2
    exit 1
fi
echo "check-layers: every include keeps to its layer"
