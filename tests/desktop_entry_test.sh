#!/bin/sh
# The menu installer, run from folders whose paths hold what the Exec key must escape: the entry
# it writes is valid, and GLib's launcher, as a desktop's menu would, starts the program at that
# path with the file it is given. The one argument is the folder of the portable folder's files.
set -eu
files=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/desktop-entry-XXXXXX")
trap 'rm -rf "$work"' EXIT
entry="$work/data/applications/org.kesh.Kesh.desktop"
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The installer and its files in `folder`, beside a kesh that writes down how it was started,
# run from there.
install_from() {
    mkdir -p "$1"
    for file in install-desktop-entry.sh org.kesh.Kesh.desktop org.kesh.Kesh.svg \
        org.kesh.Kesh.metainfo.xml; do
        cp "$files/$file" "$1/"
    done
    printf '#!/bin/sh\nprintf "%%s|" "$0" "$@" >"$STARTED.new" && mv "$STARTED.new" "$STARTED"\n' \
        >"$1/kesh"
    chmod +x "$1/kesh"
    rm -rf "$work/data"
    XDG_DATA_HOME="$work/data" sh "$1/install-desktop-entry.sh" >/dev/null 2>"$work/err" ||
        fail "the installer failed: $(cat "$work/err")"
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
}

# Every character the Exec key reserves, a tab, and line ends, one of them last, which command
# substitutions drop.
folder="$work/a b\\c\$d\`e\"f'g;h&(i)*?#~<j>|	k
l
"
install_from "$folder"
STARTED="$work/started" gio launch "$entry" "$work/pack.wad" 2>"$work/err" ||
    fail "gio launch failed: $(cat "$work/err")"
for _ in $(seq 100); do
    [ -e "$work/started" ] && break
    sleep 0.05
done
expected=$(printf '%s|%s|' "$folder/kesh" "$work/pack.wad"; echo x)
started=$(cat "$work/started" 2>/dev/null; echo x)
[ "$started" = "$expected" ] || fail "started as <$started>, not <$expected>"

# A percent sign is written "%%"; since GLib's launcher cannot start a program from such a
# folder, the installer says so.
install_from "$work/100%d"
exec_line=$(grep '^Exec=' "$entry")
[ "$exec_line" = "Exec=\"$work/100%%d/kesh\" %f" ] || fail "the Exec line is $exec_line"
grep -q "holds a '%'" "$work/err" || fail "no note about the percent sign"

[ "$failures" -eq 0 ]
