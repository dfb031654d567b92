#!/bin/sh
# Adds Kesh, from the folder this script is in, to the desktop's application menu of the current
# user. Kesh stays where it is; run this again after moving the folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps" "$data/metainfo"
# The folder's path may hold any character: quoted and escaped as the Exec key wants it. %f is
# the file a file manager opens with Kesh.
escaped=$(printf '%s' "$here/kesh" | sed 's/[\\"`$]/\\&/g; s/%/%%/g')
sed "s|^Exec=.*|Exec=\"$(printf '%s' "$escaped" | sed 's/[|&]/\\&/g')\" %f|" \
    "$here/org.kesh.Kesh.desktop" > "$data/applications/org.kesh.Kesh.desktop"
cp "$here/org.kesh.Kesh.svg" "$data/icons/hicolor/scalable/apps/org.kesh.Kesh.svg"
cp "$here/org.kesh.Kesh.metainfo.xml" "$data/metainfo/org.kesh.Kesh.metainfo.xml"
command -v update-desktop-database >/dev/null && update-desktop-database "$data/applications" || true
echo "Kesh is in the application menu: $data/applications/org.kesh.Kesh.desktop"
