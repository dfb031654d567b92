#!/usr/bin/env bash
# portable_folder_test.sh BUILD PLANTED MAKE_DEMO_PACK: the portable folder, laid out by
# `cmake --install BUILD` in a folder whose path is no UTF-8 ("caf\xe9 folder"), loads its own Qt
# plugins and none of the system's; no ELF file in it has an empty, relative or "." entry in its
# run path; and its programs load no library from the folder they are run from.
set -euo pipefail
# The text tools read paths as bytes; the programs run in a UTF-8 locale, as on a desktop.
export LC_ALL=C
utf8=(env LC_ALL=C.UTF-8)
build=$1 planted=$2 make_demo_pack=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/portable-folder-XXXXXX")
kesh_pid=
trap '[ -z "$kesh_pid" ] || kill "$kesh_pid" 2>/dev/null; rm -rf "$work"' EXIT
folder="$work/$(printf 'caf\xe9 folder')"
cmake --install "$build" --prefix "$folder" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; exit 1; }
"$make_demo_pack" "$work/demo.wad"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Every ELF file's run path.
while IFS= read -r -d '' file; do
    [ "$(head -c 4 -- "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    runpath=$(readelf -d "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
    [ -n "$runpath" ] || continue
    IFS=: read -r -a entries <<<"$runpath"
    [ "${runpath: -1}" != : ] || entries+=("")
    for entry in "${entries[@]}"; do
        case $entry in
            /* | '$ORIGIN' | '$ORIGIN/'*) ;;
            *) fail "${file#"$folder/"}: run path '$runpath' has the entry '$entry'" ;;
        esac
    done
done < <(find "$folder" -type f -print0)

# The platform plugin the window loads is the folder's.
(cd "$work" && QT_QPA_PLATFORM=offscreen exec "${utf8[@]}" "$folder/kesh" "$work/demo.wad" \
    >"$work/kesh.log" 2>&1) &
kesh_pid=$!
plugin=
for _ in $(seq 1 100); do
    plugin=$(grep -a 'libqoffscreen\.so' "/proc/$kesh_pid/maps" 2>/dev/null | head -1 |
        sed 's/^[^/]*//') || true
    [ -z "$plugin" ] || break
    kill -0 "$kesh_pid" 2>/dev/null || break
    sleep 0.1
done
plugins=$(grep -a '/plugins/' "/proc/$kesh_pid/maps" 2>/dev/null | sed 's/^[^/]*//' | sort -u) || true
kill "$kesh_pid" 2>/dev/null || true
wait "$kesh_pid" 2>/dev/null || true
kesh_pid=
if [ "$plugin" != "$folder/lib/plugins/platforms/libqoffscreen.so" ]; then
    fail "kesh took the platform plugin '$plugin', not the folder's: $(cat "$work/kesh.log")"
fi
while IFS= read -r loaded; do
    case $loaded in
        "$folder/"*) ;;
        *) fail "kesh loaded a plugin from outside its folder: $loaded" ;;
    esac
done <<<"$plugins"

"$here/working_folder_libraries_test.sh" "$planted" "$make_demo_pack" "$folder/kesh" \
    "$folder/kesh-pack" || failed=1
[ $failed -ne 0 ] || echo "the folder's own plugins, from a path that is no UTF-8"
exit $failed
