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
# run from there with its output in $work/out and $work/err; its exit status is returned.
run_installer_in() {
    mkdir -p "$1"
    for file in install-desktop-entry.sh org.kesh.Kesh.desktop org.kesh.Kesh.svg \
        org.kesh.Kesh.metainfo.xml; do
        cp "$files/$file" "$1/"
    done
    printf '#!/bin/sh\nprintf "%%s|" "$0" "$@" >"$STARTED.new" && mv "$STARTED.new" "$STARTED"\n' \
        >"$1/kesh"
    chmod +x "$1/kesh"
    rm -rf "$work/data"
    status=0
    XDG_DATA_HOME="$work/data" sh "$1/install-desktop-entry.sh" >"$work/out" 2>"$work/err" ||
        status=$?
    return "$status"
}
install_from() {
    run_installer_in "$1" || fail "the installer failed: $(cat "$work/err")"
    desktop-file-validate "$entry" || fail "desktop-file-validate refuses the entry"
}

# Every character the Exec key reserves, a tab, a letter beyond ASCII, and line ends, one of them
# last, which command substitutions drop.
folder="$work/a b\\c\$d\`e\"f'g;h&(i)*?#~<j>|	k$(printf '\303\251')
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

# Run by a relative path with CDPATH exported, as some shells' users have it: the entry names
# the script's own folder, not a folder of that name CDPATH leads to.
mkdir -p "$work/elsewhere/relative"
run_installer_in "$work/relative" || fail "the installer failed: $(cat "$work/err")"
rm -rf "$work/data"
(cd "$work" && CDPATH="$work/elsewhere:." XDG_DATA_HOME="$work/data" \
    sh relative/install-desktop-entry.sh) >"$work/out" 2>"$work/err" ||
    fail "run with CDPATH set, the installer failed: $(cat "$work/err")"
grep -qxF "Exec=\"$work/relative/kesh\" %f" "$entry" ||
    fail "run with CDPATH set, the entry says: $(grep Exec "$entry" 2>/dev/null)"

# Folders GLib's launcher cannot start a program from: the installer says why, fails and writes
# nothing. Bytes of the form of UTF-8 beyond U+10FFFF are no UTF-8 either.
for case in "100%d|holds a '%'" "$(printf 'caf\351')|is no valid UTF-8" \
    "$(printf 'caf\303\251%%')|holds a '%'" "$(printf 'r\364\274\275\276le')|is no valid UTF-8" \
    "$(printf '\370\210\200\200\200')|is no valid UTF-8"; do
    name=${case%%|*}
    reason=${case#*|}
    if run_installer_in "$work/$name"; then
        fail "the installer succeeded in $name"
    fi
    grep -qF "the folder's path $reason" "$work/err" || fail "in $name it said: $(cat "$work/err")"
    [ ! -s "$work/out" ] || fail "in $name it claimed: $(cat "$work/out")"
    [ ! -e "$work/data" ] || fail "in $name it wrote $(find "$work/data")"
done

[ "$failures" -eq 0 ]
