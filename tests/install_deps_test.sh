#!/bin/sh
# install_deps_test.sh SCRIPT: scripts/install-deps.sh --missing, against a package database of the
# test's own (dpkg-query reads DPKG_ADMINDIR), lists as missing exactly the packages that are not
# wholly installed: one never installed, one removed but not purged (its configuration files
# left), one whose installation stopped half way; and nothing once all are installed.
set -eu
script=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dpkg/info" "$work/dpkg/updates"
: >"$work/dpkg/status"
export DPKG_ADMINDIR="$work/dpkg"

# With nothing installed, every package of the list is missing.
"$script" --missing >"$work/all" 2>/dev/null
[ -s "$work/all" ] || { echo "FAIL: nothing missing from an empty database"; exit 1; }

# Every package installed but the first three, which are in the states a machine leaves.
status() {
    printf 'Package: %s\nStatus: %s\nMaintainer: test\nArchitecture: all\nVersion: 1\nDescription: test\n\n' "$1" "$2"
}
never=$(sed -n 1p "$work/all") removed=$(sed -n 2p "$work/all") half=$(sed -n 3p "$work/all")
{
    status "$removed" "deinstall ok config-files"
    status "$half" "install ok half-configured"
    sed -n '4,$p' "$work/all" | while read -r package; do status "$package" "install ok installed"; done
} >"$work/dpkg/status"
"$script" --missing >"$work/missing" 2>/dev/null
printf '%s\n%s\n%s\n' "$never" "$removed" "$half" >"$work/expected"
if ! cmp -s "$work/expected" "$work/missing"; then
    echo "FAIL: missing should be:"; cat "$work/expected"; echo "but is:"; cat "$work/missing"
    exit 1
fi

# All installed: nothing is missing.
while read -r package; do status "$package" "install ok installed"; done <"$work/all" \
    >"$work/dpkg/status"
"$script" --missing >"$work/none" 2>/dev/null
if [ -s "$work/none" ]; then
    echo "FAIL: with all installed, missing:"; cat "$work/none"; exit 1
fi
echo "$(wc -l <"$work/all") packages; a removed or half-installed one is missing"
