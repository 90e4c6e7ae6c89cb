#!/bin/bash
# Checks the layering of the sources: one folder per layer, and a file may
# include files of its own layer and of the layers below it, never above.
# The build links each layer's library only to the libraries below it, so a
# call upward does not link either; this check also catches an include of a
# header alone. The tools may include layers 1 to 6 and one another; the
# updater includes only its own files. Each board's simulated half
# (platform/sim/, updater/sim/) is for the tools, the tests and the entry
# point of a simulated build only. docs/ARCHITECTURE.md draws the layers.
#
#   scripts/check-layers.sh [ROOT]   checks the tree at ROOT (default: this
#                                    one); exits 1 and names every offending
#                                    include
set -eu
cd "${1:-$(dirname "$0")/..}"

# Folder and its layer; the first folder that a path starts with wins.
layer_table='
platform/sim   1
platform       1
codec          2
records        3
state          4
bookkeeping    5
documents      6
devices        7
stores         7
workers        8
core           9
'
readonly firmware_folders="platform codec records state bookkeeping documents devices stores workers core"
# Folders that hold no firmware: the updater, the tools and what checks them.
readonly other_folders="updater tools tests bench fuzz cmake scripts docs clients"

# Includes allowed although they break the layering, as "file included"
# pairs, each with the reason it stands; none today.
known_exceptions='
'

readonly kToolsTop=6
readonly layer_names=(
    "" "the board seam" "values" "records" "process-wide state" "bookkeeping"
    "documents" "devices and stores" "workers" "the top of core/"
)

# The layer of a tree path, or nothing when no layer holds it.
layer_of() {
    local path=$1 folder layer
    while read -r folder layer; do
        [ -n "$folder" ] || continue
        if [[ $path == "$folder"/* ]]; then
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
        grep -E '^[a-z]+/' | grep -vE '^(tests|bench|fuzz)/' || true
}

check_firmware_file() {
    local file=$1 own included theirs
    own=$(layer_of "$file")
    if [ -z "$own" ]; then
        fail "$file has no layer: put it in the folder of its layer (docs/ARCHITECTURE.md)"
        return
    fi
    for included in $(includes_of "$file"); do
        case $included in
        tools/* | updater/*)
            fail "$file includes $included: the firmware never includes the tools or the updater"
            continue
            ;;
        esac
        if [[ $included == platform/sim/* && $file != platform/sim/* && $file != core/main.cpp ]]; then
            fail "$file includes $included: only the entry point of a simulated build includes the simulated board"
            continue
        fi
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
        updater/sim/*)
            case $file in
            updater/sim/* | updater/main.cpp) ;;
            *) fail "$file includes $included: only the updater's entry point includes its simulated board" ;;
            esac
            ;;
        updater/*) ;;
        *) fail "$file includes $included: the updater shares no source with fiscal_core" ;;
        esac
    done
}

sources() {
    find "$@" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) 2>/dev/null | sort
}

# A source folder that is neither a layer nor one of the others holds
# firmware that no layer places.
for folder in $(find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*' -printf '%f\n' | sort); do
    case " $firmware_folders $other_folders " in
    *" $folder "*) ;;
    *)
        for file in $(sources "$folder"); do
            check_firmware_file "$file"
        done
        ;;
    esac
done
# shellcheck disable=SC2086  # the folder list splits on purpose
for file in $(sources $firmware_folders); do
    check_firmware_file "$file"
done
for file in $(sources tools); do
    check_tool_file "$file"
done
for file in $(sources updater); do
    check_updater_file "$file"
done

if [ "$failures" -gt 0 ]; then
    echo "check-layers: $failures include(s) break the layering of docs/ARCHITECTURE.md" >&2
    exit 1
fi
echo "check-layers: every include keeps to its layer"
