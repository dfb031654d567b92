#!/usr/bin/env bash
# Unpacks the Windows zip into a folder whose path has spaces and non-ASCII letters and checks,
# under Wine, that kesh-pack.exe lists, checks and extracts a pack as the Linux build does (the
# same text, the same bytes), and that kesh.exe starts from the folder and reports a usage error
# on the standard error it was given. All of it happens in a scratch folder of its own, with its
# own Wine prefix. (Device names and the rest of the file faults: windows_files_test.)
#   tests/windows/check-zip.sh ZIP LINUX_KESH_PACK MAKE_DEMO_PACK
set -euo pipefail
zip=$1 linux_pack_tool=$2 make_demo_pack=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kesh-zip-check-XXXXXX")
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null; rm -rf "$scratch"' EXIT
unset DISPLAY WAYLAND_DISPLAY
wineboot --init >/dev/null 2>&1

folder="$scratch/Programme mit Umlaut ä é"
mkdir -p "$folder"
cmake -E chdir "$folder" cmake -E tar xf "$zip"
tool=$(find "$folder" -name kesh-pack.exe)
test -n "$tool" && test -e "$(dirname "$tool")/kesh.exe" || { echo "the zip lacks a program"; exit 1; }
winpath() { echo "Z:$(echo "$1" | tr / '\\')"; }

"$make_demo_pack" "$scratch/demo.wad" >/dev/null
fail() { echo "check-zip: $*"; exit 1; }
for command in list check; do
    "$linux_pack_tool" "$command" "$scratch/demo.wad" | sed "s|$scratch/demo.wad|PACK|" \
        >"$scratch/$command.linux"
    wine "$tool" "$command" "$(winpath "$scratch/demo.wad")" |
        sed "s|$(winpath "$scratch/demo.wad" | sed 's/\\/\\\\/g')|PACK|" >"$scratch/$command.windows"
    cmp -s "$scratch/$command.linux" "$scratch/$command.windows" ||
        { diff "$scratch/$command.linux" "$scratch/$command.windows"; fail "$command differs"; }
done
"$linux_pack_tool" extract -o "$scratch/linux" "$scratch/demo.wad" 0 1 2 >/dev/null
wine "$tool" extract -o "$(winpath "$scratch/windows")" "$(winpath "$scratch/demo.wad")" 0 1 2 \
    >/dev/null
diff -r "$scratch/linux" "$scratch/windows" || fail "extracted bytes differ"

# The window is a GUI program, yet its usage error reaches the standard error it was given.
status=0
wine "$(dirname "$tool")/kesh.exe" -no-such-option 2>"$scratch/usage" || status=$?
[ "$status" -eq 2 ] && grep -q '^kesh: unknown option -no-such-option' "$scratch/usage" ||
    fail "kesh.exe's usage error (status $status): $(cat "$scratch/usage")"

echo "check-zip: kesh-pack.exe from $(basename "$zip") lists, checks and extracts as on Linux; kesh.exe reports its usage"
